// GUIDs from CoCreateGuid in the text form of StringFromGUID2.
#include "platform/guid.h"

#include <objbase.h>

#include "core/error.h"
#include "platform/win32/wide_path.h"

namespace tessavon::setup::platform {

std::string random_guid_text() {
    GUID guid{};
    require(SUCCEEDED(CoCreateGuid(&guid)), "Cannot create installation transaction ID");
    wchar_t text[39] = {};
    require(StringFromGUID2(guid, text, 39) == 39, "Cannot create installation transaction ID");
    return utf8_text(std::wstring_view(text, 38));
}

}  // namespace tessavon::setup::platform
