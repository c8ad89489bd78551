// What lagwell-cli --help shows.
#pragma once

extern const char* const kHelpText;
