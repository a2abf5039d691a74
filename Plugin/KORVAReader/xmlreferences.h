/**
 * XDMF references resolved before any XDMF library parses a file.
 *
 * An element with a Reference attribute stands for the element its XPath
 * names: the path is the attribute's value, or the element's text when the
 * value is "XML" (<DataItem Reference="XML">/Xdmf/Domain/...</DataItem>).
 * The Xdmf3 library refuses such files and the Xdmf2 library follows a
 * reference cycle for ever, so every reference is replaced here by a copy of
 * the element it names, and the libraries parse the resulting text instead of
 * the file. Relative heavy-data paths and XInclude locations in that text are
 * made absolute, since a text has no folder of its own.
 */

#ifndef xmlreferences_h
#define xmlreferences_h

#include "xmlguard.h"

#include <memory>
#include <string>

namespace korva
{
/// The check, for RunXmlChecks, that sets found when an element of the file has a Reference
/// attribute; it finds no problem itself.
std::unique_ptr<XmlNodeCheck> NewReferenceScan(std::shared_ptr<bool> found);

/// The file's XML with every reference replaced by a copy of the element it names (the
/// referencing element's other attributes kept on the copy) and heavy-data paths made absolute.
/// False, with the reason naming the path, for a reference that names no element, an element of
/// another kind, or leads back to itself, and for references that nest or copy beyond limits.
bool ResolveReferences(const char* fileName, std::string& resolved, std::string& problem);
}

#endif
