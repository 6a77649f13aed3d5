#pragma once

#include <QCoroTask>

namespace quenli::shell {

/// What the error zone needs of the authentication service: ending the
/// current sign-in, after which the routes lead to the sign-in page.
class SessionControl {
public:
    virtual ~SessionControl() = default;
    [[nodiscard]] virtual QCoro::Task<> signOut() = 0;
};

} // namespace quenli::shell
