// The byte that ends a DOS text file (Ctrl-Z). Text-mode reads stop at it, and ANSI editors put
// one in front of the SAUCE record they append to a template.
#pragma once

inline constexpr unsigned char DOS_END_OF_FILE = 26;
