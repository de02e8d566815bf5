#include "core/payout/serversession.h"

#include "core/server/server.h"

namespace payout::session {

Session::Session(const QString& uri) : m_display(::server::displayName(uri))
{
    m_conn = pg::connect(uri, m_display, m_opened);
}

} // namespace payout::session
