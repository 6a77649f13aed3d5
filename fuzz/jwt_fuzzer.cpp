// The token reader on arbitrary text. A second pass signs the input's first
// two parts with the secret, so the claim checks behind the signature are
// reached too; a token made by sign() must always verify.
#include "fuzz_entry.h"

#include "gateway/jwt.h"

#include <QMessageAuthenticationCode>

using namespace quenli::gateway;

namespace {

const QByteArray kSecret = QByteArrayLiteral("fuzz-secret-with-at-least-32-characters");
constexpr qint64 kNow = 1'700'000'000;
constexpr auto kBase64Url = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;

void check(const jwt::Verified &verified)
{
    if (verified.ok() != verified.message.isEmpty())
        quenli::fuzz::fail("a failure, and only a failure, says why");
    if (!verified.ok())
        return;
    QJsonObject claims = verified.claims;
    claims.remove(QStringLiteral("exp"));
    if (!jwt::verify(jwt::sign(claims, kSecret), kSecret, kNow).ok())
        quenli::fuzz::fail("a signed token verifies");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray token = quenli::fuzz::bytesOf(data, size);
    check(jwt::verify(token, kSecret, kNow));
    if (token.count('.') == 1) {
        const QByteArray signature = QMessageAuthenticationCode::hash(token, kSecret, QCryptographicHash::Sha256);
        check(jwt::verify(token + '.' + signature.toBase64(kBase64Url), kSecret, kNow));
    }
    return 0;
}
