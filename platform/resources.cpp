// The resource registries. Window thread only.
#include "platform/resources.h"

#include <QIcon>
#include <QString>
#include <map>
#include <memory>
#include <string>

#include "platform/window_host.h"

namespace {

// Maps from identifier to resource, filled by the Register functions and read by the lookups,
// which give null for an unknown identifier. Strings are copied in, while templates and icons are
// held by pointer. An HICON is the address of a cached QIcon, which IconOf casts back.
std::map<UINT, const DialogTemplate*> g_dialogs;
std::map<UINT, std::wstring> g_strings;
std::map<UINT, const IconResource*> g_icons;
// Keyed by the registration, not the identifier: a handle once given out
// stays valid after its identifier is registered again.
std::map<const IconResource*, std::unique_ptr<QIcon>> g_loadedIcons;

}  // namespace

void RegisterDialogTemplate(const DialogTemplate* dialogTemplate) { g_dialogs[dialogTemplate->id] = dialogTemplate; }

void RegisterStringResource(UINT id, const wchar_t* text) { g_strings[id] = text ? text : L""; }

void RegisterIconResource(const IconResource* icon) { g_icons[icon->id] = icon; }

const DialogTemplate* FindDialogTemplate(UINT id) {
    auto it = g_dialogs.find(id);
    return it == g_dialogs.end() ? nullptr : it->second;
}

// Points into the map's own copy, so registering the same id again can invalidate it.
const wchar_t* FindStringResource(UINT id) {
    auto it = g_strings.find(id);
    return it == g_strings.end() ? nullptr : it->second.c_str();
}

HICON LoadIconResource(UINT id) {
    auto it = g_icons.find(id);
    if (it == g_icons.end()) return nullptr;
    // The first load inserts a null entry here, filled below; later loads return the same handle.
    std::unique_ptr<QIcon>& icon = g_loadedIcons[it->second];
    if (!icon) {
        icon = std::make_unique<QIcon>();
        for (const char* file : it->second->imageFiles) icon->addFile(QString::fromUtf8(file));
    }
    return reinterpret_cast<HICON>(icon.get());
}

const QIcon* IconOf(HICON icon) { return reinterpret_cast<const QIcon*>(icon); }
