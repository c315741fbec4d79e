// The Songbook plug-ins' model, songbook_model.lua, run by lua5.1 on a
// written data file (where Lua runs: the Linux build).
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include <sys/wait.h>

namespace tunecairn::testing {

struct ModelReport {
  int exit = -1;                   // 0: nothing the writer could do better
  std::vector<std::string> lines;  // "kind<TAB>Filepath..Filename<TAB>why"
  // The songs (Filepath..Filename) of the lines of one kind.
  std::set<std::string> Songs(const std::string& kind) const {
    std::set<std::string> out;
    for (const std::string& l : lines)
      if (l.compare(0, kind.size() + 1, kind + "\t") == 0)
        out.insert(l.substr(kind.size() + 1, l.find('\t', kind.size() + 1) - kind.size() - 1));
    return out;
  }
  std::string Text() const {
    std::string out;
    for (const std::string& l : lines) out += l + "\n";
    return out;
  }
};

inline ModelReport RunPluginModel(const std::string& data) {
  ModelReport report;
  const std::string command =
      "lua5.1 '" TUNECAIRN_TEST_SOURCE_DIR "/support/songbook_model.lua' '" + data + "' 2>&1";
  FILE* p = popen(command.c_str(), "r");
  if (!p) return report;
  std::string out;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  const int status = pclose(p);
  report.exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  for (size_t at = 0; at < out.size();) {
    const size_t end = out.find('\n', at);
    report.lines.push_back(out.substr(at, end - at));
    at = end == std::string::npos ? out.size() : end + 1;
  }
  return report;
}

// The plug-ins find, reach and can select every song of `data` that its
// names allow.
inline void ExpectThePluginsFindEverySong(const std::string& data) {
  const ModelReport r = RunPluginModel(data);
  EXPECT_EQ(r.exit, 0) << data << ":\n" << r.Text();
}

}  // namespace tunecairn::testing
