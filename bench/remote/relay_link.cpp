/*
 * Runs two pipes over one pair of sockets, each socket read by one and written by the other.
 */
#include "relay_link.h"

namespace kv5::bench {

RelayLink::RelayLink(int client, int server, std::chrono::nanoseconds delay, const EventFd& stop)
    : client_(client),
      server_(server),
      toServer_(client, server, delay, stop),
      toClient_(server, client, delay, stop) {}

}  // namespace kv5::bench
