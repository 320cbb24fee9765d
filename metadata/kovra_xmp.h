// The XMP packet and its tree, in one include for the blocks that use it.
#pragma once

#include "metadata/kovra_xmp_namespaces.h"
#include "metadata/kovra_xmp_packet.h"
#include "metadata/kovra_xmp_property.h"
#include "metadata/kovra_xmp_schema.h"
