// Numeric ids (namespace 0) of the binary encodings of the OPC UA services
// and structures this client sends or expects, and of the standard nodes it
// starts from.
#pragma once

#include <cstdint>

namespace opc::ids {

constexpr std::uint32_t ServiceFault = 397;
constexpr std::uint32_t AnonymousIdentityToken = 321;
constexpr std::uint32_t OpenSecureChannelRequest = 446;
constexpr std::uint32_t OpenSecureChannelResponse = 449;
constexpr std::uint32_t CloseSecureChannelRequest = 452;
constexpr std::uint32_t CreateSessionRequest = 461;
constexpr std::uint32_t CreateSessionResponse = 464;
constexpr std::uint32_t ActivateSessionRequest = 467;
constexpr std::uint32_t ActivateSessionResponse = 470;
constexpr std::uint32_t CloseSessionRequest = 473;
constexpr std::uint32_t CloseSessionResponse = 476;
constexpr std::uint32_t BrowseRequest = 527;
constexpr std::uint32_t BrowseResponse = 530;
constexpr std::uint32_t BrowseNextRequest = 533;
constexpr std::uint32_t BrowseNextResponse = 536;
constexpr std::uint32_t ReadRequest = 631;
constexpr std::uint32_t ReadResponse = 634;
constexpr std::uint32_t WriteRequest = 673;
constexpr std::uint32_t WriteResponse = 676;

// Nodes and reference types.
constexpr std::uint32_t ObjectsFolder = 85;
constexpr std::uint32_t ServerObject = 2253;
constexpr std::uint32_t HierarchicalReferences = 33;

// Attributes.
constexpr std::uint32_t AttributeValue = 13;
constexpr std::uint32_t AttributeDataType = 14;

}  // namespace opc::ids
