// Clears the locale variables of the environment for one test and puts them
// back when it ends, so a test sees only the locale it sets itself.
#pragma once

#include <cstdlib>
#include <string>
#include <vector>

class LocaleEnvironment {
 public:
  LocaleEnvironment() {
    for (const char* variable : kVariables) {
      const char* value = std::getenv(variable);
      saved_.push_back(value ? value : "");
      unsetenv(variable);
    }
  }
  ~LocaleEnvironment() {
    for (size_t i = 0; i < saved_.size(); ++i) {
      if (saved_[i].empty())
        unsetenv(kVariables[i]);
      else
        setenv(kVariables[i], saved_[i].c_str(), 1);
    }
  }
  LocaleEnvironment(const LocaleEnvironment&) = delete;
  LocaleEnvironment& operator=(const LocaleEnvironment&) = delete;

 private:
  static constexpr const char* kVariables[3] = {"LC_ALL", "LC_MESSAGES", "LANG"};
  std::vector<std::string> saved_;
};
