/*
 * Stand-in for the Xdmf3 library's top-level configuration header, which some
 * ParaView development packages leave out although the other Xdmf3 headers
 * include it. Headers shipped next to the library take precedence (they are
 * found first, in the includer's own folder); this one only fills the gap.
 */
#ifndef _XDMF_HPP
// The core header guards itself against this one: include it before defining the guard.
#include "XdmfCore.hpp"
#define _XDMF_HPP

#if defined(_WIN32) && !defined(XDMFSTATIC)
#ifdef Xdmf_EXPORTS
#define XDMF_EXPORT __declspec(dllexport)
#define XDMF_TEMPLATE
#else
#define XDMF_EXPORT __declspec(dllimport)
#define XDMF_TEMPLATE extern
#endif
#else
#define XDMF_EXPORT
#define XDMF_TEMPLATE
#endif

#endif
