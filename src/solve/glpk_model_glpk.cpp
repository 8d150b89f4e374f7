#include <glpk.h>

#include <cstdint>
#include <memory>
#include <new>
#include <vector>

#include "common/clock.hpp"
#include "solve/glpk_model.hpp"

namespace talvorin {

namespace {

struct ProblemDeleter {
  void operator()(glp_prob* problem) const { glp_delete_prob(problem); }
};

// CLP marks a missing bound with its largest double; GLPK wants the bound's
// kind instead.
constexpr double no_bound = 1e30;

int bound_kind(double lower, double upper) {
  const bool has_lower = lower > -no_bound;
  const bool has_upper = upper < no_bound;
  if (has_lower && has_upper) return lower == upper ? GLP_FX : GLP_DB;
  if (has_lower) return GLP_LO;
  if (has_upper) return GLP_UP;
  return GLP_FR;
}

const char* status_text(int status) {
  switch (status) {
    case GLP_OPT:
      return "optimal";
    case GLP_NOFEAS:
      return "primal infeasible";
    case GLP_UNBND:
      return "dual infeasible (unbounded)";
    case GLP_INFEAS:
      return "stopped with an infeasible point";
    case GLP_FEAS:
      return "stopped with a feasible point that is not proven optimal";
    default:
      return "stopped with no solution";
  }
}

std::unique_ptr<glp_prob, ProblemDeleter> glpk_problem(const LinearProgram& program) {
  std::unique_ptr<glp_prob, ProblemDeleter> problem(glp_create_prob());
  if (!problem) throw std::bad_alloc();
  glp_prob* p = problem.get();
  glp_set_obj_dir(p, program.direction < 0 ? GLP_MAX : GLP_MIN);
  glp_set_obj_coef(p, 0, program.objective_offset);
  glp_add_rows(p, program.rows);
  for (int r = 0; r < program.rows; ++r) {
    const auto i = static_cast<std::size_t>(r);
    glp_set_row_bnds(p, r + 1, bound_kind(program.row_lower[i], program.row_upper[i]),
                     program.row_lower[i], program.row_upper[i]);
  }
  glp_add_cols(p, program.columns);
  for (int c = 0; c < program.columns; ++c) {
    const auto j = static_cast<std::size_t>(c);
    glp_set_col_bnds(p, c + 1, bound_kind(program.column_lower[j], program.column_upper[j]),
                     program.column_lower[j], program.column_upper[j]);
    glp_set_obj_coef(p, c + 1, program.objective[j]);
  }
  // GLPK takes the matrix as triplets from index 1; element 0 is unused.
  const std::size_t count = program.values.size();
  std::vector<int> rows(count + 1);
  std::vector<int> columns(count + 1);
  std::vector<double> values(count + 1);
  for (int c = 0; c < program.columns; ++c) {
    const auto j = static_cast<std::size_t>(c);
    for (auto k = static_cast<std::size_t>(program.column_starts[j]);
         k < static_cast<std::size_t>(program.column_starts[j + 1]); ++k) {
      rows[k + 1] = program.row_indices[k] + 1;
      columns[k + 1] = c + 1;
      values[k + 1] = program.values[k];
    }
  }
  glp_load_matrix(p, static_cast<int>(count), rows.data(), columns.data(), values.data());
  return problem;
}

}  // namespace

std::string glpk_version() { return glp_version(); }

SolveOutcome solve_with_glpk(const LinearProgram& program, SolveMethod method) {
  // GLPK writes its log to standard output, which would mix it into our report.
  glp_term_out(GLP_OFF);
  const std::unique_ptr<glp_prob, ProblemDeleter> problem = glpk_problem(program);
  glp_prob* p = problem.get();
  const bool interior = method == SolveMethod::interior;

  const std::int64_t start = monotonic_ns();
  const std::int64_t cpu_start = thread_cpu_ns();
  // What glpsol does by default: scale the problem (GLP_SF_AUTO); for the
  // simplex, start from an advanced basis and solve without presolve.
  glp_scale_prob(p, GLP_SF_AUTO);
  int status = 0;
  if (interior) {
    glp_iptcp parameters;
    glp_init_iptcp(&parameters);
    parameters.msg_lev = GLP_MSG_OFF;
    status = glp_interior(p, &parameters) == 0 ? glp_ipt_status(p) : GLP_UNDEF;
  } else {
    glp_adv_basis(p, 0);
    glp_smcp parameters;
    glp_init_smcp(&parameters);
    parameters.msg_lev = GLP_MSG_OFF;
    status = glp_simplex(p, &parameters) == 0 ? glp_get_status(p) : GLP_UNDEF;
  }
  const std::int64_t cpu_end = thread_cpu_ns();
  const std::int64_t end = monotonic_ns();

  SolveOutcome outcome;
  outcome.optimal = status == GLP_OPT;
  outcome.status = status_text(status);
  outcome.objective = interior ? glp_ipt_obj_val(p) : glp_get_obj_val(p);
  // The library counts the simplex's iterations only; the interior point
  // method's count reaches its log alone.
  outcome.iterations = interior ? -1 : glp_get_it_cnt(p);
  outcome.ns = end - start;
  outcome.cpu_ns = cpu_start < 0 || cpu_end < 0 ? -1 : cpu_end - cpu_start;
  return outcome;
}

}  // namespace talvorin
