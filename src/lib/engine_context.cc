#include "lib/engine_context.h"

#include <fmt/format.h>

#include <limits>
#include <utility>

#include "pos_invoicing_engine/fatal.h"

namespace taxmirlon {
namespace {

std::shared_ptr<const std::vector<HsnEntry>> build_hsn_master() {
  return std::make_shared<const std::vector<HsnEntry>>(std::vector<HsnEntry>{
      {"8471", "Automatic data processing machines, computers, hardware", 18.0, 0.0, false},
      {"8517", "Telephone sets, smartphones, telecommunication apparatus", 18.0, 0.0, false},
      {"9983", "Information technology consultancy and support services", 18.0, 0.0, true},
      {"9984", "Telecommunications and broadcasting services", 18.0, 0.0, true},
      {"4811", "Paper, paperboard, thermal receipt rolls", 12.0, 0.0, false},
      {"1905", "Bread, pastry, cakes, biscuits and bakers wares", 5.0, 0.0, false},
      {"8703", "Motor cars and motor vehicles for transport of persons", 28.0, 22.0, false},
      {"9963", "Accommodation, food and beverage restaurant services", 5.0, 0.0, true},
  });
}

}  // namespace

EngineContext EngineContext::build(TimePoint now, MasterKey master_key) {
  const auto since_epoch = now.time_since_epoch();
  if (since_epoch < TimePoint::duration::zero()) {
    pos_invoicing_engine::fatal("system time before Unix epoch");
  }
  EngineContext context;
  // Whole seconds; the fraction is dropped.
  context.audit_session_id_ = fmt::format(
      "RADAR-{}", std::chrono::duration_cast<std::chrono::seconds>(since_epoch).count());
  context.hsn_master_ = build_hsn_master();
  context.master_key_ = std::move(master_key);
  context.terminal_id_ = "TERMINAL_DELHI_01";
  context.taxpayer_gstin_ = "07AAAAA0000A1Z5";
  context.organization_name_ = "Tervalund Kalmorith Enterprise Ltd";
  return context;
}

EngineContext EngineContext::build_from_environment() {
  return build(std::chrono::system_clock::now(), MasterKey::from_environment());
}

StatusSnapshot EngineContext::status() const {
  return StatusSnapshot{
      .audit_session_id = audit_session_id_,
      .taxpayer_gstin = taxpayer_gstin_,
      .organization_name = organization_name_,
      .reconciliations_completed = reconciliations_completed_,
      .itc_audits_executed = itc_audits_executed_,
      .brs_matches_run = brs_matches_run_,
      .air_gap_enforced = true,
  };
}

void count_run(std::uint64_t& count) {
  if (count == std::numeric_limits<std::uint64_t>::max()) {
    pos_invoicing_engine::fatal("attempt to add with overflow");
  }
  ++count;
}

}  // namespace taxmirlon
