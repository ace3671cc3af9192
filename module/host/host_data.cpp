/*
 * Reads the host's records and values through the function table and puts a neutral value in place
 * of a missing one. UserRecord is only a view: its getters pick fields out of the host's bytes at
 * each call, so the bytes must outlive it. The other functions return values of their own.
 */
#include "module/host/host_data.h"

#include "module/contract/bytes.h"
#include "module/host/host.h"

namespace lightbar {

uint16_t UserRecord::level() const {
  return ReadLE16(bytes_, user_record::kLevel);
}
HostDateValue UserRecord::birthDate() const {
  return {bytes_[user_record::kBirthDate], bytes_[user_record::kBirthDate + 1],
          bytes_[user_record::kBirthDate + 2]};
}
uint8_t UserRecord::sex() const {
  return bytes_[user_record::kSex];
}
uint32_t UserRecord::accessFlags() const {
  return ReadLE32(bytes_, user_record::kAccessFlags);
}
uint32_t UserRecord::settingsFlags() const {
  return ReadLE32(bytes_, user_record::kSettingsFlags);
}
uint16_t UserRecord::recordNumberA() const {
  return ReadLE16(bytes_, user_record::kRecordNumberA);
}
uint16_t UserRecord::recordNumberB() const {
  return ReadLE16(bytes_, user_record::kRecordNumberB);
}

UserRecord HostUserRecord() {
  // Static because the returned view still points at it after the function ends.
  static const std::array<uint8_t, kUserRecordSize> kNone = {};
  auto fn = HostTable().get<HostSlot::UserRecord>();
  const uint8_t* bytes = fn ? fn() : nullptr;
  if (!bytes) bytes = kNone.data();
  return UserRecord(std::span<const uint8_t, kUserRecordSize>(bytes, kUserRecordSize));
}

std::string HostMenuDirectory() {
  auto fn = HostTable().get<HostSlot::ConfigRecord>();
  const uint8_t* bytes = fn ? fn() : nullptr;
  if (!bytes) return {};
  return std::string(FieldText({bytes, kConfigRecordSize}, config_record::kMenuDirectory,
                               config_record::kMenuDirectorySize));
}

std::string HostCurrentMenuName() {
  auto fn = HostTable().get<HostSlot::CurrentMenuName>();
  const char* name = fn ? fn() : nullptr;
  // Building a std::string from a null pointer is undefined, hence the test.
  return name ? std::string(name) : std::string();
}

uint16_t HostNodeNumber() {
  auto fn = HostTable().get<HostSlot::NodeNumber>();
  // The default is node 1, not 0.
  return fn ? fn() : 1;
}

HostDateValue HostDate() {
  uint8_t bytes[3] = {};
  if (auto fn = HostTable().get<HostSlot::Date>()) fn(bytes);
  return {bytes[0], bytes[1], bytes[2]};
}

uint32_t HostConnectionSpeed() {
  auto fn = HostTable().get<HostSlot::ConnectionSpeed>();
  // RunStartup takes 0 as a caller at the local console, so a host without this service counts as
  // local.
  return fn ? fn() : 0;
}

}  // namespace lightbar
