/*
 * Finds a failure's screen text by rethrowing it and catching known kinds in turn. Service and
 * HTTP failures give their message, app and platform failures give their text form, other
 * std::exceptions give what(), and anything else gives a fixed sentence.
 */
#include "app/services/failure_text.h"

#include "app/models/failure.h"
#include "app/services/api_exception.h"
#include "engine/platform_exception.h"

QString failureText(std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const ApiException& e) {
        return e.message();
    } catch (const AppException& e) {
        return e.textForm();
    } catch (const engine::PlatformException& e) {
        return e.textForm();
    } catch (const HttpClientError& e) {
        return e.message();
    } catch (const std::exception& e) {
        return QString::fromStdString(e.what());
    } catch (...) {
        return QStringLiteral("Unknown failure");
    }
}
