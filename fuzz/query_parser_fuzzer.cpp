// The PostgREST query grammar (select, filters, order, logic trees, lists) on
// an arbitrary query string, split and decoded as the HTTP layer does. Bad
// syntax must end in a RestError; anything else escaping is a fault.
#include "fuzz_entry.h"

#include "gateway/http/http_message.h"
#include "gateway/rest/query_parser.h"
#include "gateway/rest/rest_error.h"

using namespace quenli::gateway;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    http::HttpRequest request;
    request.setTarget("/rest/v1/t?" + quenli::fuzz::bytesOf(data, size));
    try {
        rest::parser::parseRead(request.query);
    } catch (const rest::RestError &error) {
        if (error.status() != 400)
            quenli::fuzz::fail("syntax errors are 400");
    }
    if (request.hasQuery(u"columns")) {
        try {
            rest::parser::parseList(u'(' + request.queryValue(u"columns") + u')');
        } catch (const rest::RestError &) {
        }
    }
    return 0;
}
