/**
 * The Xdmf3 library's reader, taking the value of an Information element from the element's
 * text when it has no "Value" attribute. Xdmf2 writes a value of more than 10 characters that
 * way (and writers built on it did so for coordinate names and units); the library's own
 * reader refuses the whole file then.
 */

#ifndef korvaxdmf3reader_h
#define korvaxdmf3reader_h

#include <boost/shared_ptr.hpp> // the Xdmf3 interface hands out Boost shared pointers

class XdmfCoreReader;

namespace korva
{
boost::shared_ptr<XdmfCoreReader> NewXdmf3Reader();
}

#endif
