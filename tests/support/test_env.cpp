// The tests' environment, from the list CMake generated, and a test's changes to it.
#include "tests/support/test_env.h"

#include <algorithm>

#include "tests/support/test_env_list.h"

namespace {

// An entry with no '=' gives the whole entry, since substr takes npos as "to the end"; so a bare
// NAME names itself.
std::string env_name(const std::string& entry) { return entry.substr(0, entry.find('=')); }

}  // namespace

std::vector<std::string> test_environment(const std::vector<std::string>& changes) {
    std::vector<std::string> env(std::begin(TEST_ENVIRONMENT), std::end(TEST_ENVIRONMENT));
    for (const std::string& change : changes) {
        const std::string name = env_name(change);
        // The old entry goes first, so a name is never there twice and the last of two changes to
        // it wins.
        std::erase_if(env, [&](const std::string& e) { return env_name(e) == name; });
        if (change.find('=') != std::string::npos) env.push_back(change);
    }
    return env;
}

std::string test_environment_words(const std::vector<std::string>& changes) {
    std::string words = "env -i";
    for (const std::string& e : test_environment(changes)) {
        words += " '";
        // A quote closes the quoted word, adds an escaped quote and opens it again: it's becomes
        // 'it'\''s'.
        for (const char c : e) words += c == '\'' ? std::string("'\\''") : std::string(1, c);
        words += "'";
    }
    return words;
}
