// UXPathUnit.h: the XML engine's start and stop for the process; from one thread, before
// any other thread loads a document and after the last load has ended.
//
// libxml2 is the engine; its types stay inside the XML layer's .cpp files.
#pragma once

namespace tamblor {

/// Starts the XML engine for the process. Paired with StopXmlEngine by a counter: only the
/// first start and the matching last stop act.
void StartXmlEngine() noexcept;
void StopXmlEngine() noexcept;

/// Holds the engine started for its lifetime.
class TXmlEngineSession {
 public:
  TXmlEngineSession() noexcept { StartXmlEngine(); }
  ~TXmlEngineSession() { StopXmlEngine(); }
  TXmlEngineSession(const TXmlEngineSession&) = delete;
  TXmlEngineSession& operator=(const TXmlEngineSession&) = delete;
};

}  // namespace tamblor
