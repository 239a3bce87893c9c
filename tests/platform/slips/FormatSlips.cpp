// Compiled alone by the build's tests with one SLIP number: 0 must compile, every other number is
// a slip the formatting calls refuse as they compile (see tests/CMakeLists.txt).
#include <cstdint>
#include <string>

#include "diagnostics/SelfTestReport.h"
#include "foundation/TString.h"
#include "platform/Text.h"

void Slip(const char* narrow, const char16_t* wide, uint64_t big) {
    CTString text;
#if SLIP == 0
    text.Format(u"%s %S %I64u", wide, narrow, big);
    const std::string line = plat::FormatA("%s %S", narrow, wide);
    ReportPrintf("%s %S\n", line.c_str(), wide);
#elif SLIP == 1
    text.Format(u"%Sfyq-physgen-%lu", wide, 7u);  // the temporary folder's wide path to %S
#elif SLIP == 2
    text.Format(u"%s", narrow);
#elif SLIP == 3
    (void)plat::FormatW(u"%S", wide);
#elif SLIP == 4
    (void)plat::FormatA("%s", wide);
#elif SLIP == 5
    ReportPrintf("%S\n", narrow);
#elif SLIP == 6
    text.Format(u"%lu", big);
#endif
    (void)narrow;
    (void)wide;
    (void)big;
}
