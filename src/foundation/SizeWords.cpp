#include "foundation/SizeWords.h"

#include <cmath>

CTString SizeWords(uint64_t bytes) {
    CTString text;
    if (bytes < 1024) {
        text.Format(u"%u byte%s", static_cast<uint32_t>(bytes), bytes == 1 ? u"" : u"s");
        return text;
    }
    // Decided on the figure as it is printed, so that 9.96 KB reads "10 KB" and 1023.6 KB "1.0 MB".
    const double kilobytes = static_cast<double>(bytes) / 1024.0;
    if (std::round(kilobytes * 10.0) < 100.0) {
        text.Format(u"%.1f KB", kilobytes);
    } else if (std::round(kilobytes) < 1024.0) {
        text.Format(u"%.0f KB", kilobytes);
    } else {
        text.Format(u"%.1f MB", static_cast<double>(bytes) / 1048576.0);
    }
    return text;
}
