// The properties of one XML namespace inside an XMP packet.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "metadata/kovra_xmp_namespaces.h"
#include "metadata/kovra_xmp_property.h"

namespace kovra {

// Created only by its packet (FindOrAddSchema), which owns it.
class TXMPSchema final : public IXMPPropertyCollection {
 public:
  TXMPSchema(const TXMPSchema&) = delete;
  TXMPSchema& operator=(const TXMPSchema&) = delete;
  ~TXMPSchema() override;

  TXMPPacket& Owner() const { return *owner_; }
  const TXMPNamespaceInfo& NamespaceInfo() const override { return namespace_; }
  const std::string& URI() const { return namespace_.URI; }
  // The prefix the schema is written with: the table's preferred prefix for a
  // known URI; for another URI empty until set or until the first property
  // loaded from a packet gives it the prefix used there.
  const std::string& PreferredPrefix() const { return namespace_.Prefix; }
  void SetPreferredPrefix(std::string prefix);
  TXMPKnownNamespace KnownNamespace() const { return FindKnownNamespace(namespace_.URI); }

  int Count() const override { return static_cast<int>(properties_.size()); }
  TXMPProperty& Item(int index) const override;

  // Linear search, exact and case-sensitive; out is nullptr when not found.
  bool FindProperty(std::string_view name, TXMPProperty*& out) const;
  // Appends a simple property in the schema's namespace. Raises
  // EInvalidXMPOperation while the prefix is empty.
  TXMPProperty& AddProperty(std::string_view name);
  // Removes the first property of that name; false when there is none.
  bool RemoveProperty(std::string_view name);

  class TKey {
    friend class TXMPPacket;
    TKey() = default;
  };
  TXMPSchema(TKey, TXMPPacket& owner, std::string uri);

 private:
  friend class TXMPProperty;
  friend class TXMPTreeBuilder;

  void Changed();

  TXMPPacket* owner_;
  TXMPNamespaceInfo namespace_;
  std::vector<std::unique_ptr<TXMPProperty>> properties_;
};

}  // namespace kovra
