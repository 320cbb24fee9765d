// Parses an XMP segment payload, then checks what the program writes from it:
// the kept raw text and the serialised tree must both parse again, the tree
// text must be namespace-correct XML and a fixed point of parse + serialise,
// and the tree operations must hold up on whatever shape was read.
#include <libxml/parser.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/kovra_errors.h"
#include "base/kovra_stream.h"
#include "fuzz/fuzz_check.h"
#include "metadata/kovra_xmp.h"
#include "metadata/kovra_xmp_writer.h"

namespace {

using namespace kovra;

// libxml2 itself accepts unbound prefixes as a recoverable error; the
// program's own output must not contain any.
bool IsNamespaceWellFormed(const std::string& text) {
  xmlParserCtxtPtr ctxt = xmlNewParserCtxt();
  if (ctxt == nullptr)
    return true;
  xmlDocPtr doc =
      xmlCtxtReadMemory(ctxt, text.data(), static_cast<int>(text.size()), nullptr, nullptr,
                        XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  const bool ok = doc != nullptr && ctxt->wellFormed && ctxt->nsWellFormed;
  xmlFreeDoc(doc);
  xmlFreeParserCtxt(ctxt);
  return ok;
}

TByteStream StreamOf(const std::string& text) {
  return TByteStream(std::span<const std::uint8_t>(
      reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

std::string Saved(const TXMPPacket& packet) {
  TByteStream out;
  packet.SaveToStream(out);
  return std::string(out.Bytes().begin(), out.Bytes().end());
}

void ExerciseOperations(TXMPPacket& packet, bool namespacesSound) {
  for (const auto& schema : packet) {
    for (auto& property : *schema) {
      property.ReadValue("d");
      for (auto& sub : property)
        sub.ReadValue();
    }
  }
  if (packet.SchemaCount() > 0 && packet.Schema(0).Count() > 0) {
    TXMPProperty& first = packet.Schema(0).Item(0);
    for (int kind = 4; kind >= 0; --kind) {
      first.SetKind(static_cast<TXMPPropertyKind>(kind));
      const std::string text = SerialiseXMPTree(packet);
      FUZZ_CHECK(!namespacesSound || IsNamespaceWellFormed(text));
    }
  }
  packet.SetUpdatePolicy(TXMPWritePolicy::AlwaysUpdate);
  packet.UpdateProperty(TXMPKnownNamespace::DublinCore, "subject", TXMPPropertyKind::UnorderedArray,
                        "a,,b;c,");
  packet.UpdateProperty(TXMPKnownNamespace::Tiff, "Make", TXMPPropertyKind::Simple, "x\t ");
  FUZZ_CHECK(!namespacesSound || IsNamespaceWellFormed(SerialiseXMPTree(packet)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > (1u << 20))
    return 0;
  TXMPPacket packet;
  TByteStream input(std::span<const std::uint8_t>(data, size));
  bool loaded = false;
  try {
    loaded = packet.TryLoadFromStream(input);
  } catch (const EXMLParseError&) {
    FUZZ_CHECK(packet.Empty());
    return 0;
  }
  if (!loaded) {
    FUZZ_CHECK(packet.Empty() && packet.RawXML().empty());
    return 0;
  }

  // What SaveToStream writes (raw text or tree) reads back.
  {
    const std::string saved = Saved(packet);
    TXMPPacket again;
    TByteStream stream = StreamOf(saved);
    FUZZ_CHECK(again.TryLoadFromStream(stream));
    FUZZ_CHECK(again.HasSegmentHeader() == packet.HasSegmentHeader());
  }

  // The serialised tree is XML, namespace-correct when the input was (a
  // namespace URI that is not a URI stays what it was), and a fixed point.
  std::string text(reinterpret_cast<const char*>(data), size);
  if (packet.HasSegmentHeader())
    text.erase(0, kXMPSegmentHeaderSize);
  std::replace(text.begin(), text.end(), '\0', ' ');
  const bool namespacesSound = IsNamespaceWellFormed(text);
  const std::string tree = SerialiseXMPTree(packet);
  FUZZ_CHECK(!namespacesSound || IsNamespaceWellFormed(tree));
  {
    TXMPPacket again;
    TByteStream stream = StreamOf(tree);
    FUZZ_CHECK(again.TryLoadFromStream(stream));
    FUZZ_CHECK(again.RawXML() == tree);
    FUZZ_CHECK(SerialiseXMPTree(again) == tree);
  }

  ExerciseOperations(packet, namespacesSound);
  return 0;
}
