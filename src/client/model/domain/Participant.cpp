#include "model/domain/Participant.h"

QString Participant::getName() const {
    return lastName.isEmpty() ? firstName : firstName + QLatin1Char(' ') + lastName;
}
