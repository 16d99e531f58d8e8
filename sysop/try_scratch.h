// The scratch copy of DIR that a template of the sysop's is shown from, so that DIR itself is
// never written to.
#pragma once

#include <string>

// The visit runs here when the sysop brings a template: DIR's entries as links, the template
// `art` copied in as PLOVEN.ANS. `scratch` names the directory once it is made, also when a
// later step fails (remove_scratch then removes it).
bool make_scratch(const std::string& dir, const std::string& art, std::string& scratch,
                  std::string& error);

// Removes the scratch copy, if any (`scratch` empty: none).
void remove_scratch(const std::string& scratch);
