#pragma once

#include <QXmlStreamReader>

// Element walking shared by the model's lenient XML readers: what they do not
// know they skip, and a broken document ends the walk instead of failing it.
namespace Prax {
namespace XMLReading {

// Calls visit() for each child start tag of the element the reader stands on,
// up to and including that element's end tag or the end of the document.
// visit() must consume the child whole, up to its own end tag.
template <class Visit>
void forEachChildElement(QXmlStreamReader &reader, Visit visit)
{
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isEndElement())
            break;
        if (reader.isStartElement())
            visit();
    }
}

// Skips the element the reader stands on with all it holds, calling
// onStart() for it and then for every start tag inside it, in document order.
template <class OnStart>
void skipElement(QXmlStreamReader &reader, OnStart onStart)
{
    onStart();
    // A depth count instead of recursion: a crafted document nested many
    // thousands deep must not exhaust the stack.
    int depth = 1;
    while (!reader.atEnd() && depth > 0) {
        reader.readNext();
        if (reader.isStartElement()) {
            onStart();
            ++depth;
        } else if (reader.isEndElement()) {
            --depth;
        }
    }
}

} // namespace XMLReading
} // namespace Prax
