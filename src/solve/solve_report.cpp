#include "solve/solve_report.hpp"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string_view>
#include <variant>

#include "common/busy_limits.hpp"
#include "common/text.hpp"
#include "report/console_report.hpp"
#include "report/json_line.hpp"
#include "report/text_format.hpp"

namespace talvorin {

namespace {

const char* outcome_word(InstanceOutcome outcome) {
  switch (outcome) {
    case InstanceOutcome::ok:
      return "ok";
    case InstanceOutcome::wrong:
      return "wrong";
    case InstanceOutcome::failed:
      return "failed";
    case InstanceOutcome::timed_out:
      return "timed_out";
  }
  return "failed";
}

const char* check_word(ObjectiveCheck check) {
  switch (check) {
    case ObjectiveCheck::ok:
      return "ok";
    case ObjectiveCheck::wrong:
      return "wrong";
    case ObjectiveCheck::no_optimum:
      return "no_optimum";
    case ObjectiveCheck::unchecked:
      return "unchecked";
  }
  return "unchecked";
}

std::optional<double> iterations_per_s(const InstanceFigures& figures) {
  if (!figures.iterations || !figures.best_s || *figures.best_s <= 0) return std::nullopt;
  return static_cast<double>(*figures.iterations) / *figures.best_s;
}

std::optional<double> seconds_per_iteration(const InstanceFigures& figures) {
  if (!figures.iterations || *figures.iterations <= 0 || !figures.best_s) return std::nullopt;
  return *figures.best_s / static_cast<double>(*figures.iterations);
}

bool is_busy(const InstanceFigures& figures) {
  const std::optional<double> share = cpu_share(figures);
  return share && *share < busy_solve_share_below;
}

std::string method_words(std::string_view method) {
  if (method == "dual") return "dual simplex";
  if (method == "primal") return "primal simplex";
  if (method == "barrier") return "barrier without crossover";
  if (method == "interior") return "interior point";
  return std::string(method);
}

std::string optional_text(std::optional<double> value, const char* format) {
  return value ? format_bounded(32, format, *value) : std::string("-");
}

void append_json_number(std::string& line, std::optional<double> value, const char* format) {
  if (value && std::isfinite(*value)) {
    append_format(line, format, *value);
  } else {
    line += "null";
  }
}

void append_json_text(std::string& line, std::string_view text) {
  line += '"';
  line += escape_json_text(text);
  line += '"';
}

std::string objective_text(const InstanceFigures& figures) {
  if (figures.outcome == InstanceOutcome::failed)
    return "failed: " + printable_text(figures.reason);
  if (figures.outcome == InstanceOutcome::timed_out) return printable_text(figures.reason);
  const double objective = figures.objective.value_or(0.0);
  switch (figures.check) {
    case ObjectiveCheck::ok:
      return format_bounded(48, "ok %.10g", objective);
    case ObjectiveCheck::wrong:
      return format_bounded(64, "WRONG %.10g, expected %.10g", objective,
                            figures.expected.value_or(0.0));
    case ObjectiveCheck::no_optimum:
      return format_bounded(48, "%.10g (not checked)", objective);
    case ObjectiveCheck::unchecked:
      return "not read";
  }
  return "";
}

}  // namespace

ObjectiveCheck check_objective(double objective, std::optional<double> expected) {
  if (!expected) return ObjectiveCheck::no_optimum;
  const double scale = std::max(1.0, std::fabs(*expected));
  return std::fabs(objective - *expected) <= objective_tolerance * scale ? ObjectiveCheck::ok
                                                                         : ObjectiveCheck::wrong;
}

std::size_t succeeded_count(const std::vector<InstanceFigures>& instances) {
  return static_cast<std::size_t>(
      std::count_if(instances.begin(), instances.end(),
                    [](const InstanceFigures& f) { return f.outcome == InstanceOutcome::ok; }));
}

std::optional<double> geometric_mean_s(const std::vector<InstanceFigures>& instances) {
  double log_sum = 0.0;
  std::size_t count = 0;
  for (const InstanceFigures& figures : instances) {
    if (figures.outcome != InstanceOutcome::ok || !figures.best_s || *figures.best_s <= 0) {
      continue;
    }
    log_sum += std::log(*figures.best_s);
    ++count;
  }
  if (count == 0) return std::nullopt;
  return std::exp(log_sum / static_cast<double>(count));
}

std::optional<double> cpu_share(const InstanceFigures& figures) {
  if (!figures.cpu_s || !figures.best_s || *figures.best_s <= 0) return std::nullopt;
  return *figures.cpu_s / *figures.best_s;
}

std::optional<double> solves_per_hour(const InstanceFigures& figures, std::int32_t copies) {
  if (!figures.median_s || *figures.median_s <= 0) return std::nullopt;
  return 3600.0 * copies / *figures.median_s;
}

std::optional<double> copies_speedup(const InstanceFigures& figures, std::int32_t copies) {
  if (!figures.median_s || !figures.alone_s || *figures.median_s <= 0) return std::nullopt;
  return copies * *figures.alone_s / *figures.median_s;
}

std::optional<double> copies_efficiency(const InstanceFigures& figures, std::int32_t copies) {
  const std::optional<double> speedup = copies_speedup(figures, copies);
  if (!speedup) return std::nullopt;
  return *speedup / copies;
}

bool copies_disturbed(const InstanceFigures& figures, std::int32_t copies) {
  const std::optional<double> efficiency = copies_efficiency(figures, copies);
  return efficiency && *efficiency > efficiency_limit;
}

std::string format_solve_table(const SolveReport& report) {
  std::string out;
  std::string solver = report.command.empty() ? printable_text(report.solver) + " " +
                                                    printable_text(report.solver_version) + ", " +
                                                    method_words(report.method) + ", 1 thread"
                                              : "command: " + printable_text(report.command);
  if (report.copies > 1) append_format(solver, ", %d copies at once", report.copies);
  append_format(out, "TALVORIN-SOLVE | %s, best of %d | %s (%s)%s\n", solver.c_str(), report.repeat,
                printable_text(report.system.cpu).c_str(), machine_summary(report.system).c_str(),
                report.system.is_vm ? " [VM]" : "");
  const std::string rule = std::string(107, '-') + "\n";
  out += rule;
  // A file's name without its folders, which the JSON line keeps; the column
  // widens for a long one rather than push the others out of line.
  std::vector<std::string> names;
  int name_width = 16;
  for (const InstanceFigures& figures : report.instances) {
    names.push_back(printable_text(std::filesystem::path(figures.name).filename().string()));
    name_width = std::max(name_width, static_cast<int>(names.back().size()));
  }
  append_format(out, "%-*s %7s %8s %9s %10s %10s %10s %10s  %s\n", name_width, "Instance", "Rows",
                "Columns", "Nonzeros", "Iterations", "Best s", "CPU s", "us/iter", "Objective");
  for (std::size_t i = 0; i < report.instances.size(); ++i) {
    const InstanceFigures& figures = report.instances[i];
    const bool read = figures.rows > 0;
    const std::string rows = read ? std::to_string(figures.rows) : "-";
    const std::string columns = read ? std::to_string(figures.columns) : "-";
    const std::string nonzeros = read ? std::to_string(figures.nonzeros) : "-";
    const std::string iterations =
        figures.iterations ? std::to_string(*figures.iterations) : std::string("-");
    const std::optional<double> per_iteration = seconds_per_iteration(figures);
    append_format(
        out, "%-*s %7s %8s %9s %10s %10s %10s %10s  %s\n", name_width, names[i].c_str(),
        rows.c_str(), columns.c_str(), nonzeros.c_str(), iterations.c_str(),
        optional_text(figures.best_s, "%.6f").c_str(),
        optional_text(figures.best_s ? figures.cpu_s : std::nullopt, "%.6f").c_str(),
        optional_text(per_iteration ? std::optional<double>(*per_iteration * 1e6) : std::nullopt,
                      "%.2f")
            .c_str(),
        objective_text(figures).c_str());
  }
  out += rule;
  if (report.copies > 1) {
    append_format(out, "%-*s %10s %10s %12s %8s %10s\n", name_width, "Copies at once", "Alone s",
                  "Median s", "Solves/hour", "Speedup", "Efficiency");
    for (std::size_t i = 0; i < report.instances.size(); ++i) {
      const InstanceFigures& figures = report.instances[i];
      const std::optional<double> speedup = copies_speedup(figures, report.copies);
      append_format(out, "%-*s %10s %10s %12s %8s %10s\n", name_width, names[i].c_str(),
                    optional_text(figures.alone_s, "%.6f").c_str(),
                    optional_text(figures.median_s, "%.6f").c_str(),
                    optional_text(solves_per_hour(figures, report.copies), "%.0f").c_str(),
                    optional_text(speedup, "%.2f").c_str(),
                    copies_disturbed(figures, report.copies)
                        ? "disturbed"
                        : optional_text(copies_efficiency(figures, report.copies), "%.2f").c_str());
    }
    out += rule;
  }
  for (std::size_t i = 0; i < report.instances.size(); ++i) {
    if (is_busy(report.instances[i])) {
      append_format(out, "Note: the machine was busy: %s's best solve ran %.0f %% of its time\n",
                    names[i].c_str(), *cpu_share(report.instances[i]) * 100);
    }
  }
  for (std::size_t i = 0; i < report.instances.size(); ++i) {
    if (copies_disturbed(report.instances[i], report.copies)) {
      append_format(out,
                    "Note: %s's copies came out %.2f times as efficient as one copy alone, which "
                    "copies at once cannot be: the machine's speed changed between the "
                    "measurements; measure again on a quiet machine\n",
                    names[i].c_str(), *copies_efficiency(report.instances[i], report.copies));
    }
  }
  if (report.command_start_s) {
    append_format(out,
                  "Note: the command was timed whole, start-up and file reading included (an "
                  "empty one, /bin/sh -c :, takes %.6f s); such times cannot be compared with "
                  "in-process solves\n",
                  *report.command_start_s);
  }
  const std::optional<double> mean = geometric_mean_s(report.instances);
  const std::size_t succeeded = succeeded_count(report.instances);
  const std::size_t all = report.instances.size();
  if (!mean) {
    out += "Geometric mean of the best times: none, no instance succeeded\n";
  } else if (succeeded == all) {
    append_format(out, "Geometric mean of the best times: %.6f s over %zu instance%s\n", *mean, all,
                  all == 1 ? "" : "s");
  } else {
    append_format(out,
                  "Geometric mean of the best times: %.6f s over the %zu of %zu instances that "
                  "succeeded\n",
                  *mean, succeeded, all);
  }
  return out;
}

std::vector<std::string> disturbance_kinds(const SolveReport& report) {
  std::vector<std::string> kinds;
  const auto any = [&](bool (*disturbed)(const InstanceFigures&, std::int32_t)) {
    return std::any_of(report.instances.begin(), report.instances.end(),
                       [&](const InstanceFigures& f) { return disturbed(f, report.copies); });
  };
  if (any([](const InstanceFigures& f, std::int32_t) { return is_busy(f); })) {
    kinds.emplace_back("busy");
  }
  if (any(copies_disturbed)) kinds.emplace_back("copies");
  return kinds;
}

namespace {

// The members of an instance's object, in the order of the line; those for
// copies at once only with --jobs.
struct InstanceMember {
  const char* name;
  SolveJsonValue (*value)(const InstanceFigures& figures, std::int32_t copies);
  bool copies_only = false;
};

SolveJsonValue text_or_null(std::string_view text) {
  if (text.empty()) return nullptr;
  return text;
}

SolveJsonValue size_or_null(const InstanceFigures& figures, std::int64_t size) {
  if (figures.rows <= 0) return nullptr;
  return size;
}

const InstanceMember instance_members[] = {
    {"name",
     [](const InstanceFigures& f, std::int32_t) -> SolveJsonValue {
       return std::string_view(f.name);
     }},
    {"outcome",
     [](const InstanceFigures& f, std::int32_t) -> SolveJsonValue {
       return std::string_view(outcome_word(f.outcome));
     }},
    {"reason", [](const InstanceFigures& f, std::int32_t) { return text_or_null(f.reason); }},
    {"rows", [](const InstanceFigures& f, std::int32_t) { return size_or_null(f, f.rows); }},
    {"columns", [](const InstanceFigures& f, std::int32_t) { return size_or_null(f, f.columns); }},
    {"nonzeros",
     [](const InstanceFigures& f, std::int32_t) { return size_or_null(f, f.nonzeros); }},
    {"iterations",
     [](const InstanceFigures& f, std::int32_t) -> SolveJsonValue {
       if (!f.iterations) return nullptr;
       return *f.iterations;
     }},
    {"timed",
     [](const InstanceFigures& f, std::int32_t) -> SolveJsonValue {
       return std::string_view(f.command_timed ? "command" : "solver");
     }},
    {"best_s",
     [](const InstanceFigures& f, std::int32_t) -> SolveJsonValue {
       return JsonFigure{f.best_s, "%.6g"};
     }},
    {"cpu_s",
     [](const InstanceFigures& f, std::int32_t) -> SolveJsonValue {
       return JsonFigure{f.best_s ? f.cpu_s : std::nullopt, "%.6g"};
     }},
    {"cpu_share",
     [](const InstanceFigures& f, std::int32_t) -> SolveJsonValue {
       return JsonFigure{cpu_share(f), "%.3f"};
     }},
    {"busy", [](const InstanceFigures& f, std::int32_t) -> SolveJsonValue { return is_busy(f); }},
    {"iterations_per_s",
     [](const InstanceFigures& f, std::int32_t) -> SolveJsonValue {
       return JsonFigure{iterations_per_s(f), "%.1f"};
     }},
    {"s_per_iteration",
     [](const InstanceFigures& f, std::int32_t) -> SolveJsonValue {
       return JsonFigure{seconds_per_iteration(f), "%.6g"};
     }},
    {"median_s",
     [](const InstanceFigures& f, std::int32_t) -> SolveJsonValue {
       return JsonFigure{f.median_s, "%.6g"};
     },
     true},
    {"alone_s",
     [](const InstanceFigures& f, std::int32_t) -> SolveJsonValue {
       return JsonFigure{f.alone_s, "%.6g"};
     },
     true},
    {"solves_per_hour",
     [](const InstanceFigures& f, std::int32_t copies) -> SolveJsonValue {
       return JsonFigure{solves_per_hour(f, copies), "%.1f"};
     },
     true},
    {"speedup",
     [](const InstanceFigures& f, std::int32_t copies) -> SolveJsonValue {
       return JsonFigure{copies_speedup(f, copies), "%.3f"};
     },
     true},
    {"efficiency",
     [](const InstanceFigures& f, std::int32_t copies) -> SolveJsonValue {
       return JsonFigure{copies_efficiency(f, copies), "%.3f"};
     },
     true},
    {"objective",
     [](const InstanceFigures& f, std::int32_t) -> SolveJsonValue {
       return JsonFigure{f.objective, "%.12g"};
     }},
    {"expected",
     [](const InstanceFigures& f, std::int32_t) -> SolveJsonValue {
       return JsonFigure{f.expected, "%.12g"};
     }},
    {"check",
     [](const InstanceFigures& f, std::int32_t) -> SolveJsonValue {
       return std::string_view(check_word(f.check));
     }},
};

void append_value(std::string& line, const SolveJsonValue& value);

void append_instances(std::string& line, const SolveReport& report) {
  line += '[';
  for (const InstanceFigures& figures : report.instances) {
    if (&figures != report.instances.data()) line += ',';
    line += '{';
    bool first = true;
    for (const InstanceMember& member : instance_members) {
      if (member.copies_only && report.copies <= 1) continue;
      if (!first) line += ',';
      first = false;
      append_format(line, "\"%s\":", member.name);
      append_value(line, member.value(figures, report.copies));
    }
    line += '}';
  }
  line += ']';
}

void append_value(std::string& line, const SolveJsonValue& value) {
  if (std::holds_alternative<std::nullptr_t>(value)) {
    line += "null";
  } else if (const auto* text = std::get_if<std::string_view>(&value)) {
    append_json_text(line, *text);
  } else if (const auto* integer = std::get_if<std::int64_t>(&value)) {
    append_format(line, "%lld", static_cast<long long>(*integer));
  } else if (const auto* figure = std::get_if<JsonFigure>(&value)) {
    append_json_number(line, figure->value, figure->format);
  } else if (const auto* flag = std::get_if<bool>(&value)) {
    line += *flag ? "true" : "false";
  } else if (const auto* texts = std::get_if<std::vector<std::string>>(&value)) {
    line += '[';
    for (const std::string& item : *texts) {
      if (&item != texts->data()) line += ',';
      append_json_text(line, item);
    }
    line += ']';
  } else {
    append_instances(line, *std::get<const SolveReport*>(value));
  }
}

// The line's members after the machine's, in its order; disturbed and
// format_version stay last, so that readers of older lines keep working.
const SolveJsonMember report_members[] = {
    {"solver", [](const SolveReport& r) -> SolveJsonValue { return std::string_view(r.solver); }},
    {"solver_version", [](const SolveReport& r) { return text_or_null(r.solver_version); }},
    {"method", [](const SolveReport& r) { return text_or_null(r.method); }},
    {"command", [](const SolveReport& r) { return text_or_null(r.command); }},
    {"command_start_s",
     [](const SolveReport& r) -> SolveJsonValue {
       return JsonFigure{r.command_start_s, "%.6g"};
     }},
    {"repeat", [](const SolveReport& r) -> SolveJsonValue { return std::int64_t{r.repeat}; }},
    {"jobs", [](const SolveReport& r) -> SolveJsonValue { return std::int64_t{r.copies}; }},
    {"instances", [](const SolveReport& r) -> SolveJsonValue { return &r; }},
    {"geomean_s",
     [](const SolveReport& r) -> SolveJsonValue {
       return JsonFigure{geometric_mean_s(r.instances), "%.6g"};
     }},
    {"geomean_instances",
     [](const SolveReport& r) -> SolveJsonValue {
       return static_cast<std::int64_t>(succeeded_count(r.instances));
     }},
    {"disturbed", [](const SolveReport& r) -> SolveJsonValue { return disturbance_kinds(r); }},
    {"format_version",
     [](const SolveReport&) -> SolveJsonValue { return std::int64_t{solve_format_version}; }},
};

}  // namespace

std::span<const SolveJsonMember> solve_json_members() { return report_members; }

std::string format_solve_json(const SolveReport& report) {
  std::string line = "{";
  line += format_machine_members(report.system);
  for (const SolveJsonMember& member : report_members) {
    append_format(line, ",\"%s\":", member.name);
    append_value(line, member.value(report));
  }
  line += "}\n";
  return line;
}

std::string format_solver_list(std::span<const LibrarySolver> solvers) {
  std::string text;
  for (const LibrarySolver& solver : solvers) {
    const std::string version = solver.version();
    text += "{\"name\":";
    append_json_text(text, solver.name);
    text += ",\"label\":";
    append_json_text(text, solver.label);
    text += ",\"version\":";
    append_value(text, text_or_null(version));
    text += ",\"methods\":[";
    for (const SolveMethod& method : solver.methods) {
      if (&method != solver.methods.data()) text += ',';
      append_format(text, "{\"name\":\"%s\",\"interior_point\":%s}", method_name(method),
                    is_interior_point(method) ? "true" : "false");
    }
    text += "]}\n";
  }
  return text;
}

std::string format_progress(const InstanceFigures& figures, std::size_t done, std::size_t total) {
  std::string line = format_bounded(32, "%zu/%zu ", done, total) + printable_text(figures.name);
  if (figures.outcome == InstanceOutcome::failed) {
    line += ": failed: " + printable_text(figures.reason);
  } else if (figures.outcome == InstanceOutcome::timed_out) {
    line += ": " + printable_text(figures.reason);
  } else if (figures.check == ObjectiveCheck::wrong) {
    line += ": objective check failed, not timed";
  } else if (figures.best_s) {
    append_format(line, ": best %.6f s", *figures.best_s);
  }
  return line;
}

}  // namespace talvorin
