// What the editor panel's files share about its controls: the tag that binds
// a control to its field, and the text fields' text whatever their kind.
#pragma once

#include <QLineEdit>
#include <QPlainTextEdit>

#include "model/kovra_photo_fields.h"

namespace kovra::ui::editor {

inline constexpr const char* kTagProperty = "tag";

inline int Tag(const QObject* control) {
  return control == nullptr ? 0 : control->property(kTagProperty).toInt();
}

// The fourteen text fields are memos or one-line edits; the country, the
// date and the category have their own controls.
inline bool IsTextTag(int tag) {
  const TPhotoField* field = FindPhotoField(tag);
  return field != nullptr &&
         (field->Kind == TFieldKind::Text || field->Kind == TFieldKind::Keywords);
}

// The seven English fields.
inline bool IsEnglishField(const QWidget* control) {
  const TPhotoField* field = FindPhotoField(Tag(control));
  return field != nullptr && field->English;
}

inline QString FieldText(const QWidget* control) {
  if (const auto* memo = qobject_cast<const QPlainTextEdit*>(control))
    return memo->toPlainText();
  return static_cast<const QLineEdit*>(control)->text();
}

// Whether the user changed the text since it was last shown. A value the
// control cannot hold byte for byte (CR LF line ends, broken UTF-8) is then
// not rewritten merely by entering and leaving the field.
inline bool FieldModified(const QWidget* control) {
  if (const auto* memo = qobject_cast<const QPlainTextEdit*>(control))
    return memo->document()->isModified();
  return static_cast<const QLineEdit*>(control)->isModified();
}

}  // namespace kovra::ui::editor
