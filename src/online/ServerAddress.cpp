/*
 * Works out the server's base address once and keeps it in one static text. ReadServerUrl hands
 * that text out for changing, and ServerUrl shortens it in place, so both then show the trimmed
 * form.
 */
#include "online/ServerAddress.h"

#include "platform/Paths.h"

const WCHAR* const kDefaultServerUrl = u"https://play.quorvane.net";

CTString ServerUrlBeside(const std::u16string& programPath) {
    CTString text(kDefaultServerUrl);
    const std::size_t slash = programPath.find_last_of(u"/\\");
    // Without a folder in the path there is no place to look for the ini, so the default stands.
    if (slash == std::u16string::npos) return text;
    const std::u16string ini = programPath.substr(0, slash) + u"/FYQ.ini";
    // Used as written: a path, plain HTTP or a trailing "/" are the request routine's business.
    const std::u16string value = plat::ReadIni(ini, u"Server", u"Url", u"", 512);
    if (!value.empty()) text = CTString(value);
    return text;
}

CTString& ReadServerUrl() {
    static CTString address = ServerUrlBeside(plat::ProgramPath());
    return address;
}

CTString TrimTrailingSlashes(const CTString& address) {
    std::u16string_view view = address.View();
    while (!view.empty() && view.back() == u'/') view.remove_suffix(1);
    return CTString(view);
}

const CTString& ServerUrl() {
    CTString& address = ReadServerUrl();
    // Tested on each call, since the text may have been assigned again through ReadServerUrl.
    if (!address.IsEmpty() && address.View().back() == u'/') address = TrimTrailingSlashes(address);
    return address;
}
