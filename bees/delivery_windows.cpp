/*
 * Builds the delivery window payload from the trigger row and the clock, without a database read.
 * A delete sends just the id in DocNo; a create walks the seven days after today, drops those the
 * weekday mask excludes and makes one window for each of the others. A bad mask or a failed date
 * conversion fails the row.
 */
#include "bees/delivery_windows.h"

#include <cmath>
#include <cstdio>

#include "bees/dates.h"
#include "bees/json_text.h"
#include "core/clock.h"
#include "core/strings.h"
#include "core/toolkit.h"
#include "core/triggers/trigger_record.h"

namespace tarvo::bees {

namespace {

constexpr const char* kCreateFailed = "Failed to Create Delivery Windows: ";

// The separator serves three uses: "/" for the date conversion, "-" for the delivery date and none
// for the window id, so 7 March 2025 becomes "20250307".
std::string DateText(const CalendarDate& d, const char* separator) {
  char text[16];
  std::snprintf(text, sizeof text, "%04d%s%02d%s%02d", d.year, separator, d.month, separator, d.day);
  return text;
}

// JSON has no way to write infinity or NaN, so both become 0, like text that is no number.
double Amount(const std::string& text) {
  const double value = StrToFloatDef(text, 0);
  return std::isfinite(value) ? value : 0;
}

bool BuildWindows(const PublisherCode& code, const SourceRows&, Json& payload, TTriggerRecord& trig) {
  payload = Json::array();
  if (code.txtp == "BEEDWD") {
    payload.push_back(Json::object({{"id", trig.DocNo}}));
    return true;
  }
  const std::string& mask = trig.Text1;
  if (mask.size() != 7)
    return FailRow(trig, std::string(kCreateFailed) +
                             "the weekday mask in Text1 must have seven characters (Monday to Sunday): '" + mask + "'");
  // Read once, so that all seven days count from the same date even if midnight passes meanwhile.
  const LocalDateTime now = CurrentClock().Now();
  const CalendarDate today{now.year, now.month, now.day};
  for (int i = 1; i <= 7; ++i) {
    const CalendarDate day = AddCalendarDays(today, i);
    // The length check above keeps this index in range. With "YYYYYNN" on a Thursday, Friday and
    // the next Monday to Thursday get windows: five in all.
    if (mask[static_cast<size_t>(WeekdayNumber(day) - 1)] == 'N') continue;
    std::string expires;
    if (!ToISODateTimeUTC(DateText(AddCalendarDays(day, -1), "/"), "09:59:59", expires))
      return FailRow(trig, std::string(kCreateFailed) + "no expiry time for " + DateText(day, "-"));
    Json window = Json::object();
    window["id"] = DateText(day, "");
    window["deliveryScheduleId"] = "daily";
    window["deliveryDate"] = DateText(day, "-");
    window["expirationDate"] = expires;
    window["type"] = "EXPRESS";
    window["fee"] = Json::object({{"value", Amount(trig.Text2)}, {"maximumOrderTotal", Amount(trig.Text3)}});
    payload.push_back(window);
  }
  return true;
}

}  // namespace

const CatalogueDef& DeliveryWindowPublisher() {
  static const std::string kToken = "Failed to Create/Delete Delivery Windows: ";
  static const CatalogueDef def{
      .codes = {{"BEEDWD", "DeleteDeliveryWindows", {kToken, "Failed to Delete Delivery Windows: "}},
                {"BEEDWA", "CreateDeliveryWindows", {kToken, kCreateFailed}}},
      .build = BuildWindows};
  return def;
}

}  // namespace tarvo::bees
