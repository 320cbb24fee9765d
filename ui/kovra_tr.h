// The window layer's side of the interface language: texts of the windows go
// through the same translation as the core's texts, and the toolkit's own
// texts (standard dialog buttons and the like) follow the same language.
#pragma once

#include <QString>

#include "settings/kovra_language.h"
#include "settings/kovra_strings.h"

namespace kovra::ui {

// Marks an English text kept in a table for translation where it is shown
// (the catalogue check finds it by this mark).
constexpr const char* N_(const char* english) {
  return english;
}

// The English text in the interface language, for a widget.
inline QString TrQ(const char* english) {
  return QString::fromStdString(Tr(std::string_view(english)));
}
inline QString TrQ(const TResString& text) {
  return QString::fromStdString(Tr(text));
}

// Loads the toolkit's own catalogue ("qtbase_<code>.qm") for the language a
// catalogue was found under, from the catalogue's folder or else the
// toolkit's translations folder, replacing any loaded before; without one
// the toolkit stays English. Needs the application object; returns whether a
// catalogue was installed.
bool InstallToolkitTranslation(const TLanguageOutcome& outcome);

}  // namespace kovra::ui
