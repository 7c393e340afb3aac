/*
 * Turns the exception in flight into user text by rethrowing it and catching by kind.
 */
#include "support/Failure.h"

#include <new>

QString describeCurrentException()
{
    try {
        // A bare rethrow needs an active exception; outside a catch block it calls std::terminate.
        throw;
    } catch (const Failure& failure) {
        // Failure derives from std::exception, so it must be caught before the general clause.
        return failure.description();
    } catch (const std::bad_alloc&) {
        return QStringLiteral("Out of memory");
    } catch (const std::exception& error) {
        return QString::fromLocal8Bit(error.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}
