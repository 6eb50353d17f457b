// Runs the converter with the fault injector of tests/faults preloaded: the
// calls on files under the scratch root are counted, logged and, on request,
// one of them made to fail.
#pragma once

#include <cstdlib>
#include <map>
#include <string>

#include "tests/support/run_program.h"

namespace testing_support {

// Over two input buffers (256 KiB each) and two data file writes (1 MiB
// each), with the vertex array across the first input boundary.
inline tds::Bytes TwoBufferInput() {
  std::vector<tds::Vertex> vertices;
  std::vector<tds::Face> faces;
  for (int i = 0; i < 22000; ++i) vertices.push_back({float(i % 150), float(i / 150), float(i % 3)});
  for (uint16_t i = 0; i + 151 < 22000; ++i) faces.push_back({i, uint16_t(i + 1), uint16_t(i + 151)});
  return tds::Chunk(tds::kMain, tds::Chunk(tds::kVersion, tds::U32(3)), tds::Chunk(0x1234, tds::Bytes(100000, 7)),
                    tds::Chunk(tds::kEditor, tds::Object("Grid", vertices, faces)));
}

struct FaultSpec {
  std::string function;  // "" for none
  int call = 0;          // from 1
  std::string kind;      // errno number, "short" or "shrink"
};

// The environment for the child: preload, scope, fault and log.
inline std::function<void()> WithInjector(const ScratchRoot& root, const FaultSpec& fault, const fs::path& log,
                                          std::function<void()> more = {}) {
  return [=, &root] {
    const char* sanitizer = std::getenv("ASAN_OPTIONS");
    std::string asan = sanitizer != nullptr ? sanitizer : "";
    // Under AddressSanitizer its runtime would insist on coming first.
    setenv("ASAN_OPTIONS", (asan.empty() ? "" : asan + ":").append("verify_asan_link_order=0").c_str(), 1);
    setenv("LD_PRELOAD", MESHVANE_FAULT_LIB, 1);
    setenv("MESHVANE_FAULT_SCOPE", root.Path().c_str(), 1);
    setenv("TMPDIR", (root.Path() / "tmp").c_str(), 1);
    setenv("MESHVANE_FAULT_LOG", log.c_str(), 1);
    if (!fault.function.empty()) {
      setenv("MESHVANE_FAULT", (fault.function + ":" + std::to_string(fault.call) + ":" + fault.kind).c_str(), 1);
    }
    if (more) more();
  };
}

struct LoggedCall {
  std::string function;
  int call = 0;
  std::string path;
  bool faulted = false;
};

inline std::vector<LoggedCall> ReadCallLog(const fs::path& log) {
  std::vector<LoggedCall> calls;
  std::istringstream in(ReadFile(log));
  std::string line;
  while (std::getline(in, line)) {
    LoggedCall call;
    std::istringstream fields(line);
    fields >> call.function >> call.call;
    std::getline(fields >> std::ws, call.path);
    const std::string mark = " FAULT";
    if (call.path.size() >= mark.size() && call.path.compare(call.path.size() - mark.size(), mark.size(), mark) == 0) {
      call.faulted = true;
      call.path.resize(call.path.size() - mark.size());
    }
    calls.push_back(call);
  }
  return calls;
}

}  // namespace testing_support
