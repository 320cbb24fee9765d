/*
 * Implements the nodes of the XMP tree and the translation between one plain text and a node's
 * content, which depends on its kind. ReadValue and WriteValue switch on the kind and, for
 * alternatives and arrays, turn to the sub-properties, adding or dropping these as needed. A node
 * owns its sub-properties but only points back to its parent and schema. Edits made through the
 * public methods report to Changed(), which reaches the packet by way of the schema, so both must
 * outlive the node.
 */
#include "metadata/kovra_xmp_property.h"

#include <stdexcept>

#include "base/kovra_errors.h"
#include "base/kovra_textcase.h"
#include "metadata/kovra_xmp_packet.h"
#include "metadata/kovra_xmp_schema.h"

namespace kovra {

namespace {

constexpr std::string_view kDefaultLanguage = "x-default";

bool IsArrayKind(TXMPPropertyKind kind) {
  return kind == TXMPPropertyKind::AltArray || kind == TXMPPropertyKind::UnorderedArray ||
         kind == TXMPPropertyKind::OrderedArray;
}

// Structures and alternatives address their sub-properties by name.
bool HasNamedSubProperties(TXMPPropertyKind kind) {
  return kind == TXMPPropertyKind::Structure || kind == TXMPPropertyKind::AltArray;
}

// Cuts at every "," and ";": an empty piece between two separators counts, a
// final separator does not start another piece, and empty text has none.
std::vector<std::string_view> SplitListValue(std::string_view text) {
  // The pieces are views into text, so text must stay alive and unchanged while they are used.
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  // This test is what drops a final separator: "a;,b," gives "a", "" and "b", after which start is
  // 5, the length of the text, and the loop ends.
  while (start < text.size()) {
    const std::size_t at = text.find_first_of(",;", start);
    if (at == std::string_view::npos) {
      pieces.push_back(text.substr(start));
      break;
    }
    pieces.push_back(text.substr(start, at - start));
    start = at + 1;
  }
  return pieces;
}

}  // namespace

// index_ stops at Count(), so further calls keep returning false. On an empty collection the first
// call moves it from -1 to 0 and already returns false.
bool IXMPPropertyEnumerator::MoveNext() {
  if (index_ < collection_->Count())
    ++index_;
  return index_ < collection_->Count();
}

TXMPProperty& IXMPPropertyEnumerator::Current() const {
  return collection_->Item(index_);
}

TXMPProperty::TXMPProperty(TKey, TXMPSchema& schema, TXMPProperty* parent, TXMPNamespaceInfo ns,
                           std::string name)
    : schema_(&schema), parent_(parent), namespace_(std::move(ns)), name_(std::move(name)) {}

TXMPProperty::~TXMPProperty() = default;

TXMPPacket& TXMPProperty::Packet() const {
  return schema_->Owner();
}

bool TXMPProperty::IsArrayItem() const {
  return parent_ != nullptr && IsArrayKind(parent_->kind_);
}

void TXMPProperty::Changed() {
  Packet().Changed();
}

std::string TXMPProperty::SubPropName(std::size_t index) const {
  return "SubProp" + std::to_string(index + 1);
}

void TXMPProperty::SetKind(TXMPPropertyKind kind) {
  if (kind == kind_)
    return;
  // Only the sub-properties and is_uri_ are adapted. value_ is left alone, so a simple text that
  // was hidden by another kind shows again once the property turns back to Simple.
  switch (kind) {
    case TXMPPropertyKind::Structure:
    case TXMPPropertyKind::AltArray:
      for (std::size_t i = 0; i < subProperties_.size(); ++i) {
        if (subProperties_[i]->name_.empty())
          subProperties_[i]->name_ = SubPropName(i);
      }
      break;
    case TXMPPropertyKind::UnorderedArray:
    case TXMPPropertyKind::OrderedArray:
      for (auto& sub : subProperties_)
        sub->name_.clear();
      break;
    case TXMPPropertyKind::Simple:
      subProperties_.clear();
      break;
  }
  kind_ = kind;
  is_uri_ = false;
  Changed();
}

void TXMPProperty::SetName(std::string name) {
  if (name == name_)
    return;
  name_ = std::move(name);
  Changed();
}

std::string TXMPProperty::ReadValue(std::string_view defaultValue) {
  switch (kind_) {
    case TXMPPropertyKind::Simple:
      return value_.empty() ? std::string(defaultValue) : value_;
    case TXMPPropertyKind::AltArray:
      // Reading can change the tree here: a missing default item is added, which calls Changed(),
      // and since it is empty the result is defaultValue.
      return GetSubPropertyByName(kDefaultLanguage).ReadValue(defaultValue);
    case TXMPPropertyKind::UnorderedArray:
    case TXMPPropertyKind::OrderedArray: {
      if (subProperties_.empty())
        return std::string(defaultValue);
      if (subProperties_.size() == 1)
        return subProperties_.front()->ReadValue(defaultValue);
      std::string joined;
      // Takes each item's stored value_ and not its ReadValue, so defaultValue never fills a gap:
      // "a", "" and "c" give "a,,c".
      for (std::size_t i = 0; i < subProperties_.size(); ++i) {
        if (i > 0)
          joined += ',';
        joined += subProperties_[i]->value_;
      }
      return joined;
    }
    case TXMPPropertyKind::Structure:
      break;
  }
  return std::string(defaultValue);
}

void TXMPProperty::WriteValue(std::string_view text) {
  switch (kind_) {
    case TXMPPropertyKind::Simple:
      // A new value makes the text read from the file stale, so it counts as
      // a change; storing the same value again does not.
      if (value_ != text) {
        value_.assign(text);
        Changed();
      }
      return;
    case TXMPPropertyKind::Structure:
      throw EInvalidXMPOperation(msg::kXMPStructureValue);
    case TXMPPropertyKind::AltArray:
      GetSubPropertyByName(kDefaultLanguage).WriteValue(text);
      return;
    case TXMPPropertyKind::UnorderedArray:
    case TXMPPropertyKind::OrderedArray: {
      const auto pieces = SplitListValue(text);
      // Settling the count first reuses items from the front. Writing "a;b" over three items keeps
      // the first two objects and destroys the third, ending the references to it.
      SetSubPropertyCount(static_cast<int>(pieces.size()));
      for (std::size_t i = 0; i < pieces.size(); ++i) {
        // An item that was a structure or array holds a plain piece now.
        subProperties_[i]->SetKind(TXMPPropertyKind::Simple);
        subProperties_[i]->WriteValue(pieces[i]);
      }
      return;
    }
  }
}

// Neither checks the kind nor calls Changed(); callers do both, which lets SetSubPropertyCount add
// many items and report once. The new node gets its own copy of this node's namespace.
TXMPProperty& TXMPProperty::AppendSubProperty(std::string name) {
  subProperties_.push_back(
      std::make_unique<TXMPProperty>(TKey(), *schema_, this, namespace_, std::move(name)));
  return *subProperties_.back();
}

TXMPProperty& TXMPProperty::AddSubProperty(std::string_view name) {
  if (kind_ == TXMPPropertyKind::Simple)
    throw EInvalidXMPOperation(msg::kXMPNoSubProperties);
  const bool named = HasNamedSubProperties(kind_);
  if (named && name.empty())
    throw EInvalidXMPOperation(msg::kXMPUnnamedSubProperty);
  // Bags and sequences ignore the name passed in, keeping their items unnamed.
  TXMPProperty& added = AppendSubProperty(named ? std::string(name) : std::string());
  Changed();
  return added;
}

void TXMPProperty::SetSubPropertyCount(int count) {
  const std::size_t wanted = count < 0 ? 0 : static_cast<std::size_t>(count);
  // Comes before the kind check, so asking a simple property for zero or a negative count does
  // nothing instead of raising.
  if (wanted == subProperties_.size())
    return;
  if (kind_ == TXMPPropertyKind::Simple)
    throw EInvalidXMPOperation(msg::kXMPNoSubProperties);
  if (wanted < subProperties_.size()) {
    subProperties_.resize(wanted);
  } else {
    // size() is read before the item is appended: with two items present the next one is named
    // "SubProp3".
    const bool named = HasNamedSubProperties(kind_);
    while (subProperties_.size() < wanted)
      AppendSubProperty(named ? SubPropName(subProperties_.size()) : std::string());
  }
  Changed();
}

bool TXMPProperty::FindSubProperty(std::string_view name, TXMPProperty*& out) const {
  const bool by_language = kind_ == TXMPPropertyKind::AltArray;
  // With duplicate names the last one added wins, unlike TXMPSchema::FindProperty, which returns
  // the first.
  for (auto it = subProperties_.rbegin(); it != subProperties_.rend(); ++it) {
    if (by_language ? SameTextAsciiIgnoreCase((*it)->name_, name) : (*it)->name_ == name) {
      out = it->get();
      return true;
    }
  }
  out = nullptr;
  return false;
}

TXMPProperty& TXMPProperty::GetSubPropertyByName(std::string_view name) {
  TXMPProperty* found = nullptr;
  if (FindSubProperty(name, found))
    return *found;
  return AddSubProperty(name);
}

TXMPProperty& TXMPProperty::Item(int index) const {
  if (index < 0 || index >= SubPropertyCount())
    throw std::out_of_range("XMP sub-property index out of range");
  return *subProperties_[static_cast<std::size_t>(index)];
}

}  // namespace kovra
