// A tools/call of `reconcile_2b` through `mcp --serve` beside the same reconciliation on the
// command line, on small files and on a generated month:
//
//   BM_McpReconcileSmall / BM_CliReconcileSmall       src/main/testdata/reconcile (14 records)
//   BM_McpReconcileMonth/N / BM_CliReconcileMonth/N   KT_BENCH_DATA's gstr2b_N.json and
//                                                     purchase_register_N.csv (reconcile_month.sh)
//
// The command line writes its JSON report to /dev/null; the server answers with the JSON report
// cut to the first 200 results (the default limit), the cut the client receives. A server case
// starts the server once (KT_PROGRAM, by default the release build), initializes it, and times
// each call from writing the request to reading the whole answer; a command-line case times
// each process from its start to its end. The month cases are skipped without KT_BENCH_DATA.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace {

std::string environment_or(const char* name, const char* fallback) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : fallback;
}

std::string program() {
  return environment_or("KT_PROGRAM", "build/release/src/main/kalmorith-taxmirlon");
}

bool exists(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

// The server as a child process, with pipes to its standard input and from its output.
class ServerProcess {
 public:
  explicit ServerProcess(const std::string& root) {
    int in[2];
    int out[2];
    if (::pipe(in) != 0 || ::pipe(out) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, in[1]);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<std::string> words = {program(), "mcp", "--serve", "--root", root};
    std::vector<char*> argv;
    for (auto& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    const bool started =
        ::posix_spawn(&pid_, words[0].c_str(), &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    to_ = in[1];
    from_ = out[0];
    if (!started) pid_ = -1;
  }
  ~ServerProcess() {
    if (to_ >= 0) ::close(to_);
    if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
    if (from_ >= 0) ::close(from_);
  }
  bool running() const { return pid_ > 0; }

  // Sends one message and returns the answer line.
  std::string ask(const std::string& message) {
    const std::string line = message + "\n";
    for (std::size_t done = 0; done < line.size();) {
      const ssize_t wrote = ::write(to_, line.data() + done, line.size() - done);
      if (wrote <= 0) return {};
      done += static_cast<std::size_t>(wrote);
    }
    std::string answer;
    for (;;) {
      const auto end = buffered_.find('\n');
      if (end != std::string::npos) {
        answer = buffered_.substr(0, end);
        buffered_.erase(0, end + 1);
        return answer;
      }
      char chunk[1 << 16];
      const ssize_t got = ::read(from_, chunk, sizeof chunk);
      if (got <= 0) return {};
      buffered_.append(chunk, static_cast<std::size_t>(got));
    }
  }

 private:
  pid_t pid_ = -1;
  int to_ = -1;
  int from_ = -1;
  std::string buffered_;
};

void server_case(benchmark::State& state, const std::string& root, const std::string& gstr2b,
                 const std::string& register_file) {
  if (!exists(program()) || !exists(root + "/" + gstr2b)) {
    state.SkipWithError("build the release and set KT_BENCH_DATA (bench/reconcile_month.sh)");
    return;
  }
  ServerProcess server(root);
  if (!server.running()) {
    state.SkipWithError("could not start the server");
    return;
  }
  server.ask(
      R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"2025-11-25"}})");
  const std::string call = R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":)"
                           R"("reconcile_2b","arguments":{"gstr2b":[")" +
                           gstr2b + R"("],"register":")" + register_file + R"("}}})";
  std::size_t bytes = 0;
  for (auto _ : state) {
    const std::string answer = server.ask(call);
    if (answer.find("\"structuredContent\"") == std::string::npos) {
      state.SkipWithError("the call failed");
      return;
    }
    bytes = answer.size();
  }
  state.counters["answer_bytes"] = static_cast<double>(bytes);
}

void command_line_case(benchmark::State& state, const std::string& root, const std::string& gstr2b,
                       const std::string& register_file) {
  if (!exists(program()) || !exists(root + "/" + gstr2b)) {
    state.SkipWithError("build the release and set KT_BENCH_DATA (bench/reconcile_month.sh)");
    return;
  }
  std::vector<std::string> words = {program(),           "reconcile",  "--gstr2b",
                                    root + "/" + gstr2b, "--register", root + "/" + register_file,
                                    "--format",          "json",       "--output",
                                    "/dev/null"};
  std::vector<char*> argv;
  for (auto& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  // The fixtures' warnings are not the benchmark's output.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  for (auto _ : state) {
    pid_t child = 0;
    if (::posix_spawn(&child, words[0].c_str(), &actions, nullptr, argv.data(), environ) != 0) {
      state.SkipWithError("could not start the program");
      return;
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("the program failed");
      break;
    }
  }
  posix_spawn_file_actions_destroy(&actions);
}

const std::string kSmallRoot = KT_TESTDATA;

void BM_McpReconcileSmall(benchmark::State& state) {
  server_case(state, kSmallRoot, "reconcile/month_a.json", "reconcile/register.csv");
}
void BM_CliReconcileSmall(benchmark::State& state) {
  command_line_case(state, kSmallRoot, "reconcile/month_a.json", "reconcile/register.csv");
}
void BM_McpReconcileMonth(benchmark::State& state) {
  const std::string n = std::to_string(state.range(0));
  server_case(state, environment_or("KT_BENCH_DATA", "/nonexistent"), "gstr2b_" + n + ".json",
              "purchase_register_" + n + ".csv");
}
void BM_CliReconcileMonth(benchmark::State& state) {
  const std::string n = std::to_string(state.range(0));
  command_line_case(state, environment_or("KT_BENCH_DATA", "/nonexistent"), "gstr2b_" + n + ".json",
                    "purchase_register_" + n + ".csv");
}

BENCHMARK(BM_McpReconcileSmall)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CliReconcileSmall)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_McpReconcileMonth)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CliReconcileMonth)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
