/*
 * Turns a start's request and focus tokens into one line of text and back. Both directions apply
 * the same token test, so neither relies on the other having checked. A bad token costs only
 * itself: the request goes through without it.
 */
#include "resident/HandOverRequest.h"

#include <QList>

namespace handover {

namespace {

const QByteArray kActivation = QByteArrayLiteral("activation-token");
const QByteArray kStartupId = QByteArrayLiteral("startup-id");

// A space separates words and a line break ends the request, so a value may hold neither. Bytes
// above 0x7e fail whether char is signed or not.
bool isToken(const QByteArray& value)
{
    if (value.isEmpty() || value.size() > kMaxToken)
        return false;
    for (char c : value) {
        if (c < 0x21 || c > 0x7e)
            return false;
    }
    return true;
}

void add(QByteArray& line, const QByteArray& name, const std::string& token)
{
    const QByteArray value = QByteArray::fromStdString(token);
    if (isToken(value))
        line += ' ' + name + '=' + value;
}

} // namespace

// With both tokens at 512 bytes the line takes 1061, within the 1200 that SingleInstance accepts.
QByteArray encode(bool toggle, const platform::FocusTokens& tokens)
{
    QByteArray line = toggle ? QByteArrayLiteral("toggle") : QByteArrayLiteral("summon");
    add(line, kActivation, tokens.activationToken);
    add(line, kStartupId, tokens.startupId);
    return line + '\n';
}

Request decode(const QByteArray& line)
{
    // An empty line still splits into one empty word, so first() is valid.
    const QList<QByteArray> words = line.split(' ');
    Request request;
    if (words.first() == "summon")
        request.kind = Request::Summon;
    else if (words.first() == "toggle")
        request.kind = Request::Toggle;
    else
        return request;
    for (qsizetype i = 1; i < words.size(); ++i) {
        // Only the first '=' splits, so a value may hold others; a repeated name keeps its last
        // valid value.
        const qsizetype equals = words[i].indexOf('=');
        if (equals <= 0)
            continue;
        const QByteArray name = words[i].left(equals);
        const QByteArray value = words[i].mid(equals + 1);
        if (!isToken(value))
            continue;
        if (name == kActivation)
            request.tokens.activationToken = value.toStdString();
        else if (name == kStartupId)
            request.tokens.startupId = value.toStdString();
    }
    return request;
}

platform::FocusTokens fromEnvironment()
{
    platform::FocusTokens tokens;
    tokens.activationToken = qgetenv("XDG_ACTIVATION_TOKEN").toStdString();
    tokens.startupId = qgetenv("DESKTOP_STARTUP_ID").toStdString();
    return tokens;
}

} // namespace handover
