/*
 * Keeps the top-level properties of one namespace and owns them, so removing one destroys its
 * whole subtree. The prefix must be set before AddProperty can be used, and each new property
 * takes a copy of the namespace as it is then. Changes are passed on to the owning packet.
 */
#include "metadata/kovra_xmp_schema.h"

#include <algorithm>
#include <stdexcept>

#include "base/kovra_errors.h"
#include "metadata/kovra_xmp_packet.h"

namespace kovra {

TXMPSchema::TXMPSchema(TKey, TXMPPacket& owner, std::string uri) : owner_(&owner) {
  // The prefix is looked up first because the next line moves uri away. If it comes out empty,
  // AddProperty raises until SetPreferredPrefix supplies one.
  namespace_.Prefix = std::string(KnownNamespacePrefix(FindKnownNamespace(uri)));
  namespace_.URI = std::move(uri);
}

TXMPSchema::~TXMPSchema() = default;

void TXMPSchema::Changed() {
  owner_->Changed();
}

void TXMPSchema::SetPreferredPrefix(std::string prefix) {
  if (prefix == namespace_.Prefix)
    return;
  namespace_.Prefix = std::move(prefix);
  Changed();
}

TXMPProperty& TXMPSchema::Item(int index) const {
  if (index < 0 || index >= Count())
    throw std::out_of_range("XMP property index out of range");
  return *properties_[static_cast<std::size_t>(index)];
}

bool TXMPSchema::FindProperty(std::string_view name, TXMPProperty*& out) const {
  for (const auto& property : properties_) {
    if (property->Name() == name) {
      out = property.get();
      return true;
    }
  }
  out = nullptr;
  return false;
}

TXMPProperty& TXMPSchema::AddProperty(std::string_view name) {
  if (namespace_.Prefix.empty())
    throw EInvalidXMPOperation(msg::kXMPPrefixNotSet);
  properties_.push_back(std::make_unique<TXMPProperty>(TXMPProperty::TKey(), *this, nullptr,
                                                       namespace_, std::string(name)));
  Changed();
  return *properties_.back();
}

bool TXMPSchema::RemoveProperty(std::string_view name) {
  // Removes only the first match; a second property of the same name stays and is what
  // FindProperty returns next.
  const auto it = std::find_if(properties_.begin(), properties_.end(),
                               [&](const auto& property) { return property->Name() == name; });
  if (it == properties_.end())
    return false;
  properties_.erase(it);
  Changed();
  return true;
}

}  // namespace kovra
