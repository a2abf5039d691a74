/**
 * A check of the data items of a KORVA file, made before any XDMF library parses it.
 *
 * The bundled Xdmf2 library (the fallback for files the Xdmf3 library refuses) trusts a data
 * item's description: an item without readable Dimensions leaves a shape that its readers copy
 * past their own stack, an empty inline item is read as a null text and an attribute without an
 * item as whatever its shape happens to be. Such items are refused here for both back ends.
 */

#ifndef dataitemguard_h
#define dataitemguard_h

#include "xmlguard.h"

#include <memory>
#include <string>

namespace korva
{
/// False (with the reason in problem) when a data item that is not a reference lacks Dimensions
/// made of one to ten non-negative integers, an inline item has no content at all, or an
/// attribute holds no data item.
bool HasDescribedDataItems(const char* fileName, std::string& problem);

/// The check of HasDescribedDataItems, for RunXmlChecks.
std::unique_ptr<XmlNodeCheck> NewDescribedDataItemsCheck();

/// The check, for RunXmlChecks, that the inline connectivity of a Mixed topology holds the cells
/// it declares (the Xdmf2 reader takes that many and reads past the data).
std::unique_ptr<XmlNodeCheck> NewMixedCellsCheck();

/// False (with the reason in problem) when the file is not well-formed XML (the Xdmf2 parser
/// recovers and reads what the other checks did not see), a grid, topology or geometry type is
/// one the Xdmf2 library does not know (it then frees the grids of an enclosing collection and
/// reads them again) or a data item is a Function or a HyperSlab (it frees the parsed expression of
/// one wrongly and copies the other past its array). Checked before the Xdmf2 back end parses a
/// file; with text, that text is read as the file's XML (RunXmlChecks).
bool HasXdmf2Types(const char* fileName, std::string& problem, const std::string* text = nullptr);
}

#endif
