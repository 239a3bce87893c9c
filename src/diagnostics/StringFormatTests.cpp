/*
 * Formats narrow and wide arguments through CTString::Format and checks the resulting lengths and
 * order, so a buffer measured for the wrong character width shows up as a wrong length.
 */
#include "diagnostics/StringFormatTests.h"

#include "diagnostics/SelfTestReport.h"
#include "foundation/TString.h"

void RunStringFormatTest() {
    ReportPrintf("\n21b. CTString::Format sizes its buffer\n");

    const char* narrow = "could not be opened, which is a narrow string of some length";
    // The wide path is written as a player's would be: a drive and backslashes are just characters.
    const WCHAR* widePath = u"C:\\some\\path\\scores.json";

    CTString s1;
    s1.Format(u"%S", narrow);
    ReportPrintf("       %d narrow character(s) in, %d wide out\n", 60, static_cast<int>(s1.GetLength()));

    CTString s2;
    // In a wide format %s takes wide text and %S narrow: 24 characters of path, one space and 60
    // of reason make the 85 checked below.
    s2.Format(u"%s %S", widePath, narrow);

    CTString s3;
    s3.Format(u"%s", u"a wide string");
    CTString s4;
    s4.Format(u"%S", static_cast<const char*>(nullptr));
    ReportPrintf("       a null narrow argument prints \"%S\"\n", s4.c_str());

    CheckNear("a narrow string comes out at its own length", s1.GetLength(), 60, 0);
    CheckNear("and so does a wide path with a narrow reason after it", s2.GetLength(), 85, 0);
    CheckFlag("with the wide half first", s2.Find(CTString(widePath)) == 0, 1);
    // Find answers 0xFFFFFFFF when nothing matches, which would also pass the at >= 1 test, so
    // both are asked.
    const uint32_t at = s2.Find(CTString(u"which is a narrow string"));
    CheckFlag("and the narrow half after it", at != 0xFFFFFFFFu && at >= 1, 1);
    CheckNear("a wide string is still measured as wide", s3.GetLength(), 13, 0);
    CheckNear("a null argument prints its six characters", s4.GetLength(), 6, 0);
}
