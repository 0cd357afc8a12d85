#pragma once
// One application event as a JSON object: its identifier and its payload fields. Used by the diagnostics
// tools that print what a client sees.

#include <QJsonObject>

class AbstractCorvaniEvent;

QJsonObject eventToJson(const AbstractCorvaniEvent& event);
