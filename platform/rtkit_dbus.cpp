/*
 * Asks RealtimeKit over the system bus to give one thread real-time scheduling. It reads two
 * limits from the service, lowers the process's own RLIMIT_RTTIME to fit, and sends the request
 * with the priority cut to the service's maximum. The order matters, because the service checks
 * that limit when the request arrives. Any step that fails ends the attempt with nullopt, and the
 * smart pointers release the connection and messages on each way out.
 */
#include <dbus/dbus.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdint>
#include <memory>

#include "platform/rtkit.hpp"

namespace vantorel {

namespace {

constexpr const char* SERVICE = "org.freedesktop.RealtimeKit1";
constexpr const char* OBJECT = "/org/freedesktop/RealtimeKit1";
// An answer takes milliseconds; no answer means no service worth waiting for.
constexpr int ANSWER_TIMEOUT_MS = 500;
// The service grants only a process whose RLIMIT_RTTIME is at most its own
// limit (200 ms as shipped): a real-time thread that runs that long without
// sleeping is stopped by the kernel.
constexpr std::int64_t RTTIME_US = 200'000;

// libdbus requires a private connection to be closed before its last reference is dropped; unref
// alone is not enough.
struct ConnectionCloser {
    void operator()(DBusConnection* connection) const {
        dbus_connection_close(connection);
        dbus_connection_unref(connection);
    }
};
struct MessageDeleter {
    void operator()(DBusMessage* message) const { dbus_message_unref(message); }
};
using Connection = std::unique_ptr<DBusConnection, ConnectionCloser>;
using Message = std::unique_ptr<DBusMessage, MessageDeleter>;

// The answer to `call`, or nothing on an error or no answer.
Message ask(DBusConnection* bus, DBusMessage* call) {
    DBusError error;
    dbus_error_init(&error);
    // libdbus turns an error reply into a null return with `error` filled in, so a refusal and a
    // timeout look the same to the callers.
    Message reply{dbus_connection_send_with_reply_and_block(bus, call, ANSWER_TIMEOUT_MS, &error)};
    dbus_error_free(&error);
    return reply;
}

// One of the service's integer properties.
std::optional<std::int64_t> property(DBusConnection* bus, const char* name) {
    const Message call{
        dbus_message_new_method_call(SERVICE, OBJECT, "org.freedesktop.DBus.Properties", "Get")};
    // libdbus takes the address of a string pointer, so the constant needs a variable that can be
    // pointed at.
    const char* interface = SERVICE;
    if (!call || !dbus_message_append_args(call.get(), DBUS_TYPE_STRING, &interface,
                                           DBUS_TYPE_STRING, &name, DBUS_TYPE_INVALID)) {
        return std::nullopt;
    }
    const Message reply = ask(bus, call.get());
    DBusMessageIter answer;
    DBusMessageIter variant;
    if (!reply || !dbus_message_iter_init(reply.get(), &answer) ||
        dbus_message_iter_get_arg_type(&answer) != DBUS_TYPE_VARIANT) {
        return std::nullopt;
    }
    // Get wraps the value in a variant, so the number sits one level down. Both integer widths are
    // accepted, and another type gives nullopt instead of being misread.
    dbus_message_iter_recurse(&answer, &variant);
    switch (dbus_message_iter_get_arg_type(&variant)) {
        case DBUS_TYPE_INT32: {
            dbus_int32_t value = 0;
            dbus_message_iter_get_basic(&variant, &value);
            return value;
        }
        case DBUS_TYPE_INT64: {
            dbus_int64_t value = 0;
            dbus_message_iter_get_basic(&variant, &value);
            return value;
        }
        default:
            return std::nullopt;
    }
}

bool limitRealtimeRunning(std::int64_t serviceMaxUs) {
    rlimit limit{};
    if (getrlimit(RLIMIT_RTTIME, &limit) != 0) {
        return false;
    }
    const auto wanted = static_cast<rlim_t>(std::min(RTTIME_US, serviceMaxUs));
    // With no hard limit and a service maximum of 200000, both limits become 200000; a hard limit
    // already at 100000 stays there. The soft limit is cut as well, since setrlimit refuses one
    // above the hard limit.
    limit.rlim_max = limit.rlim_max == RLIM_INFINITY ? wanted : std::min(limit.rlim_max, wanted);
    limit.rlim_cur = std::min(limit.rlim_cur, limit.rlim_max);
    return setrlimit(RLIMIT_RTTIME, &limit) == 0;
}

bool makeThreadRealtime(DBusConnection* bus, pid_t thread, int priority) {
    const Message call{
        dbus_message_new_method_call(SERVICE, OBJECT, SERVICE, "MakeThreadRealtime")};
    // The message reads as many bytes as the declared D-Bus type has, so the values are widened
    // into variables of exactly those types first.
    auto id = static_cast<dbus_uint64_t>(thread);
    auto level = static_cast<dbus_uint32_t>(priority);
    if (!call || !dbus_message_append_args(call.get(), DBUS_TYPE_UINT64, &id, DBUS_TYPE_UINT32,
                                           &level, DBUS_TYPE_INVALID)) {
        return false;
    }
    const Message reply = ask(bus, call.get());
    return reply && dbus_message_get_type(reply.get()) == DBUS_MESSAGE_TYPE_METHOD_RETURN;
}

}  // namespace

std::optional<int> askRtkitForRealtime(pid_t thread, int priority) {
    DBusError error;
    dbus_error_init(&error);
    // A connection of its own, closed here: the program keeps no bus.
    const Connection bus{dbus_bus_get_private(DBUS_BUS_SYSTEM, &error)};
    dbus_error_free(&error);
    if (!bus) {
        return std::nullopt;
    }
    // libdbus by default ends the whole process when a bus connection drops, which must not happen
    // over an optional request.
    dbus_connection_set_exit_on_disconnect(bus.get(), FALSE);
    const std::optional<std::int64_t> maxPriority = property(bus.get(), "MaxRealtimePriority");
    const std::optional<std::int64_t> maxRttime = property(bus.get(), "RTTimeUSecMax");
    if (!maxPriority || *maxPriority < 1 || !maxRttime || !limitRealtimeRunning(*maxRttime)) {
        return std::nullopt;
    }
    const int asked = static_cast<int>(std::min<std::int64_t>(priority, *maxPriority));
    if (!makeThreadRealtime(bus.get(), thread, asked)) {
        return std::nullopt;
    }
    return asked;
}

}  // namespace vantorel
