#include "solve/solve_exchange.hpp"

#include <cstring>
#include <stdexcept>

namespace talvorin {

namespace {

struct Header {
  std::int32_t rows = 0;
  std::int32_t columns = 0;
  std::int64_t nonzeros = 0;
  std::uint64_t count = 0;
};

struct OutcomeRecord {
  std::int64_t optimal = 0;
  double objective = 0.0;
  std::int64_t iterations = 0;
  std::int64_t ns = 0;
  std::int64_t cpu_ns = -1;
  char status[120] = {};
};

template <typename Record>
void append_record(std::string& bytes, const Record& record) {
  bytes.append(reinterpret_cast<const char*>(&record), sizeof record);
}

template <typename Record>
Record record_at(std::string_view bytes, std::size_t offset) {
  Record record;
  std::memcpy(&record, bytes.data() + offset, sizeof record);
  return record;
}

}  // namespace

SolvedModel solved_model_of(const LinearProgram& program, std::vector<SolveOutcome> outcomes) {
  return {program.rows, program.columns, static_cast<std::int64_t>(program.values.size()),
          std::move(outcomes)};
}

std::string encode_solved_model(const SolvedModel& solved) {
  std::string bytes;
  append_record(bytes, Header{solved.rows, solved.columns, solved.nonzeros,
                              static_cast<std::uint64_t>(solved.outcomes.size())});
  for (const SolveOutcome& outcome : solved.outcomes) {
    OutcomeRecord record;
    record.optimal = outcome.optimal ? 1 : 0;
    record.objective = outcome.objective;
    record.iterations = outcome.iterations;
    record.ns = outcome.ns;
    record.cpu_ns = outcome.cpu_ns;
    outcome.status.copy(record.status, sizeof record.status - 1);
    append_record(bytes, record);
  }
  return bytes;
}

SolvedModel decode_solved_model(std::string_view bytes) {
  if (bytes.size() < sizeof(Header)) throw std::runtime_error("the solve sent back no figures");
  const Header header = record_at<Header>(bytes, 0);
  if (header.count != (bytes.size() - sizeof(Header)) / sizeof(OutcomeRecord) ||
      (bytes.size() - sizeof(Header)) % sizeof(OutcomeRecord) != 0) {
    throw std::runtime_error("the solve sent back no figures");
  }
  SolvedModel solved{header.rows, header.columns, header.nonzeros, {}};
  for (std::size_t k = 0; k < header.count; ++k) {
    OutcomeRecord record =
        record_at<OutcomeRecord>(bytes, sizeof(Header) + k * sizeof(OutcomeRecord));
    record.status[sizeof record.status - 1] = '\0';
    SolveOutcome outcome;
    outcome.optimal = record.optimal == 1;
    outcome.status = record.status;
    outcome.objective = record.objective;
    outcome.iterations = record.iterations;
    outcome.ns = record.ns;
    outcome.cpu_ns = record.cpu_ns;
    solved.outcomes.push_back(outcome);
  }
  return solved;
}

std::string first_failure(const SolvedModel& solved) {
  for (const SolveOutcome& outcome : solved.outcomes) {
    if (!outcome.optimal) return outcome.status;
  }
  return "optimal";
}

}  // namespace talvorin
