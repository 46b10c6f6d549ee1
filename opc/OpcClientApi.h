/* The C interface of the station's OPC client library (libstation-opc.so),
 * which the station loads at run time and binds by these exported names.
 *
 * Strings are zero-terminated UTF-8; names longer than 4096 bytes are
 * refused. Handles are positive; -1 means the call failed, and
 * OpcLastError() then tells why (for the calling thread). Every function may
 * be called from any thread, also at the same time on one connection (see
 * opc/OpcClient.h for the threading model and the timeouts, and
 * opc/OpcSettings.h for the settings read from the environment). No function
 * throws or keeps a caller's pointer after returning.
 */
#ifndef STATION_OPC_CLIENT_API_H
#define STATION_OPC_CLIENT_API_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define OPC_EXPORT __attribute__((visibility("default")))

/* Connection handle, or -1 when the server cannot be reached or refuses.
 * machine: empty or NULL = this computer; server: opc.tcp:// URL or a mapped name;
 * buffering: kept for compatibility (-1 = on); reads always ask for the current value. */
OPC_EXPORT int32_t ConnectOPC(const char* machine, const char* server, int32_t buffering);
/* Group handle, or -1. update_rate (ms) and dead_band (%) may be NULL; both are ignored. */
OPC_EXPORT int32_t AddOPCGroup(int32_t connection, const char* name, const int32_t* update_rate,
                               const float* dead_band);
/* Number of item names the server offers (browsed now), or -1. */
OPC_EXPORT int32_t NumberOfOPCItems(int32_t connection);
/* Copies name `index` (from 0) into buffer, cut to size - 1 bytes and terminated;
 * an empty text on failure. */
OPC_EXPORT void GetOPCItemName(int32_t connection, int32_t index, char* buffer, int32_t size);
/* Item handle, or -1 when the name is invalid or the node cannot be read. */
OPC_EXPORT int32_t AddOPCItem(int32_t connection, int32_t group, const char* item_name);
/* 0 with the value's text in value (cut to value_size - 1 bytes), its time stamp as a
 * file time (100 ns since 1601-01-01 UTC; 0 = none) and quality (192 good, 64 uncertain);
 * -1 on failure (a bad status included), with value empty. Pointers may be NULL except value. */
OPC_EXPORT int32_t ReadOPCItem(int32_t connection, int32_t group, int32_t item, char* value,
                               int32_t value_size, int64_t* file_time, int32_t* quality);
/* *date := the file time as an OLE automation date (days since 1899-12-30 00:00 UTC). */
OPC_EXPORT void ConvertFileTimeToVBDate(const int64_t* file_time, double* date);
/* 0 when the server accepted the value (text converted to the item's data type), else -1.
 * Returns after the server's answer whatever `wait` says. */
OPC_EXPORT int32_t WriteOPCItem(int32_t connection, int32_t group, int32_t item,
                                const char* value, int32_t wait);
OPC_EXPORT void RemoveOPCItem(int32_t connection, int32_t group, int32_t item);
OPC_EXPORT void RemoveOPCGroup(int32_t connection, int32_t group);
OPC_EXPORT void DisconnectOPC(int32_t connection);
/* Text of the calling thread's last failure, copied as GetOPCItemName does; its length. */
OPC_EXPORT int32_t OpcLastError(char* buffer, int32_t size);

#ifdef __cplusplus
}
#endif

#endif
