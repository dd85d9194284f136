// XmlEncodings.h: the XML engine taught the tool's own code pages, so that every build reads
// documents in Windows-1251 and CP866 alike, with or without a conversion library.
#pragma once

namespace tamblor {

/// Registers decoders for Windows-1251 and CP866, built on the tables of CodePages, under
/// their usual names and aliases (windows-1251, cp1251, ibm866, cp866, ...), ahead of any
/// the engine would find by itself. A byte a code page leaves unassigned (0x98 of
/// Windows-1251) fails the document. Safe to call again; needed again after the engine's
/// cleanup.
void RegisterCodePageEncodings() noexcept;

}  // namespace tamblor
