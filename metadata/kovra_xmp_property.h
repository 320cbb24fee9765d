// One node of the XMP tree: a simple text value, a structure of named fields,
// or an array of items (alternative by language, unordered bag, ordered
// sequence). Properties and schemas share one read-only collection view so
// that code walking a schema's properties and a property's items is the same.
#pragma once

#include <cstddef>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "metadata/kovra_xmp_namespaces.h"

namespace kovra {

class TXMPPacket;
class TXMPProperty;
class TXMPSchema;
class TXMPTreeBuilder;

enum class TXMPPropertyKind : int {
  Simple = 0,
  Structure = 1,
  AltArray = 2,        // rdf:Alt, items named by language ("x-default" the default one)
  UnorderedArray = 3,  // rdf:Bag
  OrderedArray = 4,    // rdf:Seq
};

class IXMPPropertyCollection;

// Steps through a collection in order: MoveNext() before the first Current().
// The collection must outlive the enumerator and must not change under it.
class IXMPPropertyEnumerator {
 public:
  explicit IXMPPropertyEnumerator(const IXMPPropertyCollection& collection)
      : collection_(&collection) {}
  bool MoveNext();
  // Raises std::out_of_range before the first MoveNext() or after the last.
  TXMPProperty& Current() const;

 private:
  const IXMPPropertyCollection* collection_;
  int index_ = -1;
};

// What a schema (its properties) and a property (its fields or items) offer
// alike. Also usable with a range-based for.
class IXMPPropertyCollection {
 public:
  virtual ~IXMPPropertyCollection() = default;
  virtual const TXMPNamespaceInfo& NamespaceInfo() const = 0;
  virtual int Count() const = 0;
  // Raises std::out_of_range for an index outside 0..Count()-1.
  virtual TXMPProperty& Item(int index) const = 0;
  IXMPPropertyEnumerator GetEnumerator() const { return IXMPPropertyEnumerator(*this); }

  class TIterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = TXMPProperty;
    using difference_type = std::ptrdiff_t;
    using pointer = TXMPProperty*;
    using reference = TXMPProperty&;
    TIterator() = default;
    TIterator(const IXMPPropertyCollection* c, int i) : c_(c), i_(i) {}
    TXMPProperty& operator*() const { return c_->Item(i_); }
    TXMPProperty* operator->() const { return &c_->Item(i_); }
    TIterator& operator++() {
      ++i_;
      return *this;
    }
    TIterator operator++(int) {
      TIterator old = *this;
      ++i_;
      return old;
    }
    bool operator==(const TIterator& other) const { return c_ == other.c_ && i_ == other.i_; }

   private:
    const IXMPPropertyCollection* c_ = nullptr;
    int i_ = 0;
  };
  TIterator begin() const { return TIterator(this, 0); }
  TIterator end() const { return TIterator(this, Count()); }
};

// Created only by its schema (AddProperty) or its parent (AddSubProperty), which
// own it; references stay valid until the property is removed.
class TXMPProperty final : public IXMPPropertyCollection {
 public:
  TXMPProperty(const TXMPProperty&) = delete;
  TXMPProperty& operator=(const TXMPProperty&) = delete;
  ~TXMPProperty() override;

  TXMPPropertyKind Kind() const { return kind_; }
  // Changing the kind adapts the sub-properties: structures and alternatives
  // name every unnamed one "SubProp<position>" (1-based), bags and sequences
  // drop all names, a simple property loses them all. Setting the same kind
  // does nothing.
  void SetKind(TXMPPropertyKind kind);

  // The element's local name; for an alternative item its language; empty for
  // bag and sequence items.
  const std::string& Name() const { return name_; }
  void SetName(std::string name);

  const TXMPNamespaceInfo& NamespaceInfo() const override { return namespace_; }
  // True when the element is written in its parent's namespace, without a
  // declaration of its own.
  bool ParentNamespace() const { return parentNamespace_; }
  TXMPProperty* ParentProperty() const { return parent_; }
  TXMPSchema& Schema() const { return *schema_; }
  TXMPPacket& Packet() const;
  // True for the items of an array (written as rdf:li).
  bool IsArrayItem() const;

  // The stored text of a simple property, as it is (ReadValue applies the rules).
  const std::string& Value() const { return value_; }
  // True for a simple property whose value is a reference (a URI, written as
  // an rdf:resource attribute) rather than a text; kept through WriteValue,
  // cleared when the kind changes.
  bool IsURI() const { return is_uri_; }

  // Simple: the value, or defaultValue when it is empty. Alternative: the
  // "x-default" item's ReadValue (an empty item is added when there is none).
  // Bag, sequence: defaultValue without items, the item's ReadValue for one,
  // the items' values joined with "," for more. Structure: defaultValue.
  std::string ReadValue(std::string_view defaultValue = {});
  // Simple: stores text. Alternative: into the "x-default" item (added when
  // missing). Bag, sequence: one item per piece of text cut at "," and ";"
  // (pieces untrimmed; nothing after a final separator; none for empty text).
  // Raises EInvalidXMPOperation for a structure.
  void WriteValue(std::string_view text);

  // Appends a simple sub-property, named for structures and alternatives,
  // unnamed for bags and sequences. Raises EInvalidXMPOperation for a simple
  // property, or for an empty name in a structure or alternative.
  TXMPProperty& AddSubProperty(std::string_view name);
  int SubPropertyCount() const { return static_cast<int>(subProperties_.size()); }
  // Removes items from the end or appends new ones ("SubProp<position>" in
  // structures and alternatives); a negative count counts as 0. Raises
  // EInvalidXMPOperation when a simple property would get sub-properties.
  void SetSubPropertyCount(int count);
  // Searches from the last item backwards; out is nullptr when not found. The
  // items of an alternative are matched by language ignoring ASCII letter
  // case, as language tags are; fields of a structure by exact name.
  bool FindSubProperty(std::string_view name, TXMPProperty*& out) const;
  // The named sub-property, added by AddSubProperty when missing (and so
  // raising as AddSubProperty does).
  TXMPProperty& GetSubPropertyByName(std::string_view name);

  int Count() const override { return SubPropertyCount(); }
  TXMPProperty& Item(int index) const override;

  // Passkey: only the tree's own classes construct properties.
  class TKey {
    friend class TXMPProperty;
    friend class TXMPSchema;
    friend class TXMPTreeBuilder;
    TKey() = default;
  };
  TXMPProperty(TKey, TXMPSchema& schema, TXMPProperty* parent, TXMPNamespaceInfo ns,
               std::string name);

 private:
  friend class TXMPTreeBuilder;

  void Changed();
  TXMPProperty& AppendSubProperty(std::string name);
  std::string SubPropName(std::size_t index) const;

  TXMPSchema* schema_;
  TXMPProperty* parent_;
  TXMPNamespaceInfo namespace_;
  std::string name_;
  bool parentNamespace_ = true;
  TXMPPropertyKind kind_ = TXMPPropertyKind::Simple;
  std::string value_;
  bool is_uri_ = false;
  std::vector<std::unique_ptr<TXMPProperty>> subProperties_;
};

}  // namespace kovra
