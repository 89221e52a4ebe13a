// Process entry: names the thread, builds the engine context, reads the command line, runs
// one subcommand routine and turns the outcome into an exit status.
#include <fmt/format.h>
#include <malloc.h>
#include <pthread.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <string_view>
#include <vector>

#include "formats/files.h"
#include "lib/engine_context.h"
#include "main/cli.h"
#include "main/commands.h"

namespace {

// Writes `text` to standard error as it stands; there is nowhere to report a failure.
void write_error(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

// Standard output could not be written: that is an error, not a success.
int output_failed(int error) {
  write_error(fmt::format("Error: {}\n", std::strerror(error)));
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  pthread_setname_np(pthread_self(), "main");
  // Blocks of 4 MiB and more are mapped for themselves, so that their memory goes back to
  // the system when they are freed. Left to itself the allocator raises that bound after the
  // first large block is freed, to up to 32 MiB, and keeps the larger blocks freed after that
  // in the heap: reading a large month frees blocks of that size while it still grows (the
  // booking table, parts of the GSTR-2B download moved over), whose memory would then stay
  // with the process to the end. A lower bound would map and unmap the many blocks of a few
  // hundred kilobytes that a growing list goes through, which costs more than it saves.
  mallopt(M_MMAP_THRESHOLD, 4 << 20);

  // Standard output is written in blocks of 8 KiB.
  taxmirlon::formats::FdOutputBuffer stdout_buffer(STDOUT_FILENO, 8192);
  // std::cout writes through the buffer while main runs (the fatal path flushes std::cout);
  // the standard buffer is put back before the buffer goes out of scope, because the
  // streams are flushed once more after main returns.
  struct RestoreCout {
    std::streambuf* saved;
    ~RestoreCout() { std::cout.rdbuf(saved); }
  } restore_cout{std::cout.rdbuf(&stdout_buffer)};

  // The context exists for every invocation, a help request or a rejection included, and
  // its session identifier records the time before the command line is read.
  taxmirlon::EngineContext context = taxmirlon::EngineContext::build_from_environment();

  const std::vector<std::string_view> arguments(argv, argv + argc);
  taxmirlon::ParseOutcome outcome = taxmirlon::parse_command_line(arguments);

  if (auto* early = std::get_if<taxmirlon::EarlyExit>(&outcome)) {
    write_error(early->standard_error);
    std::cout << early->standard_output;
    std::cout.flush();
    if (stdout_buffer.error() != 0) return output_failed(stdout_buffer.error());
    return early->status;
  }

  taxmirlon::Session session{context, std::cout, std::cerr};
  const int status = taxmirlon::dispatch(session, std::get<taxmirlon::Cli>(outcome).command);
  std::cout.flush();
  std::cerr.flush();
  if (stdout_buffer.error() != 0) return output_failed(stdout_buffer.error());
  return status;
}
