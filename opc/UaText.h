// The text forms this client speaks with its callers: node ids in the usual
// OPC UA notation ("ns=2;s=Linha04.Balanca.DTR", "i=2258", "ns=3;g=...",
// "ns=1;b=...") and values as text ("1", "-12", "3.5", "ABC").
//
// Plain functions without state; any thread. Failures throw
// std::invalid_argument naming the text and why it was refused.
#pragma once

#include "opc/UaBinary.h"

#include <string>
#include <string_view>

namespace opc {

// Parses an item name. A name without an "i=", "s=", "g=" or "b=" part is
// a string id in `defaultNamespace`; "ns=N;" without one of those parts
// takes the rest as a string id in namespace N.
NodeId parseNodeId(std::string_view text, std::uint16_t defaultNamespace);

// The usual notation; namespace 0 is left out.
std::string nodeIdText(const NodeId& id);

// The value as text: numbers in decimal (floating point in the shortest form
// that reads back the same), Boolean as "1" or "0", texts as they are, byte
// strings in hexadecimal, date-times in ISO 8601 (UTC), a null value as "".
// Arrays and structures have no text: they throw.
std::string variantText(const Variant& v);

// The text converted to a value of `type` (leading and trailing blanks are
// ignored for numbers and Booleans): throws when it does not fit the type.
Variant variantFromText(std::string_view text, BuiltinType type);

// A UA DateTime (100 ns since 1601-01-01 UTC) as "YYYY-MM-DDThh:mm:ss.zzzZ".
std::string dateTimeText(std::int64_t uaDateTime);

// The current time as a UA DateTime.
std::int64_t uaNow();

}  // namespace opc
