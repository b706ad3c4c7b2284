// The game database: everything the game keeps between runs and shares
// between linked machines. The machine's display, sound and game options, the
// 13 car records, the 24 track records with their record tables, the local
// player's profile, the four player slots of a race, the race field of 20
// entrants in 4 teams, and a snapshot of the chosen race.
//
// One object, gGameDb, for the program's life: OpenGameDb loads it from
// "data\qz.db" at start-up and rebuilds the car records from the car files;
// CloseGameDb writes it back at exit. Its first 46,056 bytes (the shared
// area) are what a network host sends to every client.
//
// Records hold real pointers in memory; every byte that leaves the process
// goes through the layouts of gamedb_layout.h, with pointers written as zero
// and rebuilt on load. Window thread only.
//
// Accessors do not test their index arguments except GetCarRecord,
// GetTrackRecord and the model getters: callers pass cars 0..12, tracks
// 0..23, player slots 0..3, entrants 0..19, actions 0..9. Counts that come
// from a file are limited to their record's capacity wherever they are used.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "gamedata/car_handling.h"
#include "gamedata/game_files.h"
#include "gamedata/track_info.h"
#include "physics/rigid_body_shape.h"

constexpr int kCarRecords = 13;
constexpr int kTrackRecords = 24;
constexpr int kBuiltInTracks = 12;
constexpr int kPlayerSlots = 4;
constexpr int kEntrants = 20;
constexpr int kTeams = 4;
constexpr int kDriversPerTeam = 5;
constexpr int kRacerRecords = 20;
constexpr int kControlActions = 10;
constexpr int kRecordTableEntries = 10;
constexpr int kPaintColourCount = 8;
// The most seconds a player record carries to its next race: the first
// race of a credit, a race without points and a first place each give 10.
constexpr uint32_t kMostRacePoints = 10;
// The local player's input sources the cabinet has (the player controls'
// control types): the keyboard, whose poll reads the cabinet's buttons and
// which the race start turns into the wheel when one is there, and the
// wheel, the first joystick.
constexpr uint32_t kLocalControlKeyboard = 1;
constexpr uint32_t kLocalControlWheel = 3;

constexpr uint32_t kGameDbVersion = 208;
constexpr char kGameDbHeaderText[] = "MUB - TYROVAST - ENGLISH";
constexpr float kNoRecordTime = 36000.0f;

// The display detail switches (settings 136..163; the saved custom block
// at 108..135 has the same layout).
struct DetailBlock {
  uint8_t skidMarks = 0;
  uint8_t smokeAndDebris = 0;
  uint8_t particleEffects = 0;
  uint8_t dither = 0;
  uint8_t bilinear = 0;
  uint8_t mipmapping = 0;
  uint8_t reflections = 0;
  uint32_t hudDetail = 0;  // 1 or 2
  uint8_t drawSky = 0;
  uint8_t drawVideoWalls = 0;
  uint32_t carLod = 0;  // 0 finest .. 2
  uint32_t viewDistance = 0;
  uint32_t lastWord = 0;  // not read
};

// The first section of the file: the machine's options.
struct DbSettings {
  char headerText[32] = {};
  uint32_t version = 0;
  uint32_t optionWord36 = 0;  // not read
  uint32_t unlockedClasses = 0;
  uint8_t zeroed44[24] = {};  // not read
  uint8_t reservedFlag = 0;
  uint8_t secretCarUnlocked = 0;
  uint32_t aiSpeedLevel = 0;
  uint8_t strongAi = 0;
  uint8_t catchUp = 0;
  uint8_t pickups = 0;
  uint32_t ghostMode = 0;  // 1 = use the downloaded ghost
  uint32_t optionWord84 = 0;  // not read
  uint32_t raceOptionWord = 0;
  uint8_t optionByte92 = 0;  // not read
  uint8_t optionByte93 = 0;  // not read
  uint8_t forceFeedback = 0;
  float optionValue96 = 0;  // not read
  float joyDeadZone = 0;
  float joySensitivity = 0;
  DetailBlock customDetail;
  DetailBlock detail;
  uint32_t screenWidth = 0;
  uint32_t screenHeight = 0;
  uint32_t colourDepth = 0;
  uint32_t frameRateMode = 0;  // the sync mode: 2 = 60 frames per second
  uint32_t slowDownMode = 0;   // the frame-skip setting 0..2
  uint32_t detailLevel = 0;    // 0..5
  uint32_t fieldOfView = 0;    // degrees
  float nearClip = 0;
  uint32_t zero196 = 0;
  uint8_t videoSync = 0;
  uint32_t zero204 = 0;
  uint32_t soundChannels = 0;
  uint32_t masterVolume = 0;   // 0..20
  uint32_t effectsVolume = 0;
  uint32_t musicVolume = 0;
  uint32_t volumeWord224 = 0;  // not read
  uint32_t menuVolume = 0;
  uint32_t zero232 = 0;
  uint8_t optionByte236 = 0;  // not read
  uint8_t startupFlag = 0;
  uint8_t musicInGame = 0;
  uint8_t optionByte239 = 0;  // not read
};

struct RacerRecord {
  uint32_t word0 = 0;
  uint32_t carIndex = 0;
  uint32_t unused[13] = {};
};

// A colour: red, green, blue, alpha in 0..1.
struct DbColour {
  float r = 0, g = 0, b = 0, a = 0;
};

// One player: the four slots of a race and the local profile share it.
struct PlayerSlot {
  char name[16] = {};
  uint32_t keyBindings[kControlActions] = {};  // virtual-key codes
  uint32_t joyBindings[kControlActions] = {};  // joystick button masks
  DbColour paint;
  DbColour secondColour;
  uint32_t unused128 = 0;
  uint32_t carIndex = 0;
  uint8_t gunType = 0;  // 0 single-bolt gun, else twin-bolt gun
  uint8_t transmission = 0;
  uint32_t flags = 0;  // profile flag word, cleared on every load
  uint8_t active = 0;
  uint8_t ready = 0;
  uint32_t colourIndex = 0;  // 0..7
  int32_t netId = 0;         // -1 none
  uint32_t netState = 0;     // 0 free, 1, 2 taking part (local), 3 quit
  uint32_t controlCode = 0;
  uint32_t playerNumber = 0;
  uint32_t protocol = 0;  // network protocol setting + 1
  uint32_t racePoints = 0;
};

// The race values that travel between machines.
struct RaceSnapshot {
  uint32_t aiCarCount = 0;
  uint32_t circuit = 0;
  uint32_t length = 0;
  uint32_t raceOptionWord = 0;
  uint8_t catchUp = 0;
  uint8_t pickups = 0;
  uint32_t word5 = 0;
  int32_t raceWords[4] = {};
  int32_t grid[21] = {};  // 20 entrant indices and the seed
  uint32_t tag = 0;       // copied into ghost-file information
};

struct GridPair {
  int32_t entrant = -1;
  int32_t requested = -1;
};

struct RaceSetup {
  char name[64] = {};
  uint32_t currentTrack = 0;  // 0..23
  uint32_t lengthCode = 0;
  GridPair grid[kEntrants];
};

// Bookkeeping of the race field (116 bytes of the shared area).
struct RaceFieldBookkeeping {
  uint8_t standingsValid = 0;
  uint32_t aiClass = 0;  // class of the computer drivers' cars outside game mode 1
  uint32_t raceCounterA = 0;
  uint32_t raceCounterB = 0;
};

struct ResultPair {
  uint32_t result = 0;
  uint32_t second = 0;
};

constexpr int kRaceResults = 12;

struct Entrant {
  const char* name = nullptr;
  uint8_t human = 0;
  uint32_t team = 0;    // 0..3
  uint32_t driver = 0;  // 0..4; a player-slot index for a human
  uint32_t car = 0;
  uint32_t position = 0;
  uint32_t points = 0;
  ResultPair results[kRaceResults];
};

struct TeamStanding {
  const char* name = nullptr;
  uint32_t team = 0;
  uint32_t rank = 0;
  uint32_t points = 0;
};

// What the race takes of a car record's ratings and of the computer-car
// speed level, held there wherever a database is loaded (the file, an
// attract copy): the four driving ratings and the catch-up rating make the
// computer cars' speeds and rates (the built-in ones run 40..125), the
// strength and the firepower the cars' energy and gun damage (70..150).
constexpr uint32_t kMostCarDrivingRating = 250;
constexpr uint32_t kMostCarStrength = 1000;
constexpr uint32_t kMostAiSpeedLevel = 10;
// A car record's behaviour class: one of the four engine kinds.
constexpr uint32_t kCarBehaviourClasses = 4;

struct CarRecord {
  char name[64] = {};
  uint32_t bodyModel = 0;
  uint32_t wheelModels[4] = {};
  uint32_t ratings[4] = {};
  uint32_t rating100 = 0;
  uint32_t strength = 0;  // the car's armour basis
  uint32_t rating108 = 0;
  uint8_t recordByte = 0;  // copied into record-table entries
  uint8_t carFlag = 0;
  CarData carData;
  CarHandling handling;
  RigidBodyShape shape;
  uint32_t behaviourClass = 0;
};

struct RecordEntry {
  char name[16] = {};
  uint32_t car = 0;
  uint8_t recordByte = 0;
  float time = 0;  // seconds; 36000 = no time
};

constexpr int kRecordTables = 3;
constexpr int kBestBlockValues = 7;

struct TrackRecord {
  TrackInfo info;
  char displayName[64] = {};
  uint32_t pathLength = 0;
  uint32_t orderValue = 0;
  uint32_t lapCount = 0;
  RecordEntry lapRecord;
  uint32_t entrySize = 0;  // 28, not read
  RecordEntry tables[kRecordTables][kRecordTableEntries];  // length codes 5, 4, 3
  float bestBlocks[kRecordTables][kBestBlockValues] = {};
};

struct TeamRoster {
  char teamName[20] = {};
  char drivers[kDriversPerTeam][16] = {};
};

// What InsertRecordTime takes from the car that set a time.
struct RecordCar {
  const char* driverName = nullptr;
  uint32_t carIndex = 0;  // the car index of the car's entrant
  float bestLap[kBestBlockValues] = {};
};

// Services the database needs from the layers above it. Until the game
// installs its own, the frame rate of the stored frame-rate mode applies
// (30 in a network game).
struct GameDbServices {
  // The frame rate the race runs at (recordings and attract copies carry it).
  int (*frameRate)() = nullptr;
};
void SetGameDbServices(const GameDbServices& services);
const GameDbServices& GetGameDbServices();

class GameDb {
 public:
  GameDb() = default;
  // The car shapes own their hull arrays: a database is never copied.
  GameDb(const GameDb&) = delete;
  GameDb& operator=(const GameDb&) = delete;
  ~GameDb();
  // The shared area.
  DbSettings settings;
  RacerRecord racers[kRacerRecords];
  PlayerSlot players[kPlayerSlots];
  RaceSnapshot liveSnapshot;
  RaceSetup raceSetup;
  TrackRecord currentTrackCopy;
  RaceFieldBookkeeping field;
  Entrant entrants[kEntrants];
  TeamStanding teams[kTeams];
  Entrant* entrantOrder[kEntrants] = {};
  TeamStanding* teamOrder[kTeams] = {};
  // The rest of the object.
  CarRecord cars[kCarRecords];
  TrackRecord tracks[kTrackRecords];
  PlayerSlot localProfile;
  RaceSnapshot savedSnapshot;
  TeamRoster roster[kTeams];
  uint8_t attractCopyLoaded = 0;

  // Back to the state of a fresh program (everything zero); for tests.
  void Reset();

  // The file (see gamedb.cpp). Load gives the defaults when the file is
  // missing or of another header or version; false then, and for a short
  // file, with a line on the debugger output. Save writes the file whole or
  // not at all and reports a failure.
  bool Load(const char* path);
  // Whether the last Load found the file there but the system refused to
  // open it for want of its own resources: not a missing file.
  bool LoadRefused() const { return refused_; }
  // The same for the bytes of a file (name is for the debugger output).
  bool LoadFromBytes(const uint8_t* data, size_t size, const char* name);
  // Whether settings read from the start of a file say it is a database of
  // this game: the header text and the version. Load takes nothing else from
  // a file that is not.
  static bool IsOwnFileHeader(const DbSettings& settings);
  bool Save(const char* path);
  void SetDefaults();
  // The built-in values of one track record (0..11) and its description
  // read from the track's description file, as the defaults give them.
  void SetTrackDefaults(int track);
  void ResetDisplaySettings();
  void SetDefaultBindings(bool keyboard);
  void BuildTeamRoster();
  void BuildCarRecord(int car);
  void BuildAllCarRecords();

  // The attract copy of the current track: a whole image of the object
  // beside a recorded attract race. While one is loaded the live database is
  // kept aside; RestoreLiveDatabase puts it back (Save does so too). A copy
  // that is not the track's, or whose race values name nothing in their
  // tables, is refused with a log line and changes nothing.
  enum class AttractCopy { kLoaded, kMissing, kRefused };
  AttractCopy LoadAttractCopy();
  bool SaveAttractCopy();
  // The attract copy of the database as it is now, and its file's name;
  // false when the track has none.
  bool AttractCopyImage(std::vector<uint8_t>* image, std::string* name);
  // Whether the shared area (kSharedAreaBytes; a recording's header begins
  // with the one its race started with) is that of the attract copy loaded,
  // the one written with the recording; false when none is loaded.
  bool IsLoadedAttractCopyArea(const uint8_t* area) const;
  bool RestoreLiveDatabase();
  // What keeps the race values of this object, read from outside, from
  // setting up a race on the track: a track other than that one, or a car,
  // class, colour, team, driver or grid place that names nothing. Empty
  // when nothing does. An attract copy or a host's area that has one is
  // refused. The speeds, rates and counts it carries were held to what the
  // race takes as they were read (the track description's, the car
  // ratings, the speed level), so none is refused for them.
  std::string RaceValuesProblem(uint32_t track) const;
  bool HasLiveDatabaseAside() const { return !liveImage_.empty(); }

  // Network copies; the network layer moves the bytes.
  void CaptureSession();
  // The host's area, refused (nothing taken, a log line) when it is short,
  // its snapshot is out of range or its race values do not set up a race on
  // the snapshot's track.
  bool ApplyHostSession(const uint8_t* area, size_t size);
  uint32_t CopyCarSection(uint8_t* out) const;  // 13 x 1128 bytes when out is given
  void BuildRaceSnapshot(uint8_t* out);         // 128 bytes when out is given
  // 128 bytes from a host; false (nothing applied, a log line) when its
  // circuit, length or computer-car count is out of range.
  bool ApplyRaceSnapshot(const uint8_t* in);
  uint32_t GetSnapshotTag() const { return savedSnapshot.tag; }

  // Settings.
  uint32_t GetVersion() const { return settings.version; }
  const char* GetHeaderText() const { return settings.headerText; }
  uint32_t GetUnlockedClasses() const { return settings.unlockedClasses; }
  uint8_t GetReservedFlag() const { return settings.reservedFlag; }
  bool IsSecretCarUnlocked() const { return settings.secretCarUnlocked != 0; }
  void SetSecretCarUnlocked(bool on) { settings.secretCarUnlocked = on; }
  uint32_t GetAiSpeedLevel() const;
  bool IsStrongAi() const;
  bool IsCatchUpOn() const { return settings.catchUp != 0; }
  bool ArePickupsOn() const { return settings.pickups != 0; }
  uint32_t GetGhostMode() const { return settings.ghostMode; }
  bool IsForceFeedbackOn() const { return settings.forceFeedback != 0; }
  float GetJoyDeadZone() const { return settings.joyDeadZone; }
  void SetJoyDeadZone(float v) { settings.joyDeadZone = v; }
  void SetJoySensitivity(float v) { settings.joySensitivity = v; }
  uint32_t GetMasterVolume() const { return settings.masterVolume; }
  void SetMasterVolume(uint32_t v) { settings.masterVolume = v; }
  uint32_t GetEffectsVolume() const { return settings.effectsVolume; }
  void SetEffectsVolume(uint32_t v) { settings.effectsVolume = v; }
  uint32_t GetMusicVolume() const { return settings.musicVolume; }
  void SetMusicVolume(uint32_t v) { settings.musicVolume = v; }
  uint32_t GetMenuVolume() const { return settings.menuVolume; }
  void SetMenuVolume(uint32_t v) { settings.menuVolume = v; }
  void SetStartupFlag(bool on) { settings.startupFlag = on; }
  bool IsMusicInGame() const { return settings.musicInGame != 0; }
  void SetMusicInGame(bool on) { settings.musicInGame = on; }
  uint32_t GetSoundChannels() const { return settings.soundChannels; }
  void GetScreenMode(uint32_t* width, uint32_t* height, uint32_t* depth) const;
  void SetScreenMode(uint32_t width, uint32_t height, uint32_t depth);
  bool IsSkidMarksOn() const { return settings.detail.skidMarks != 0; }
  bool IsSmokeAndDebrisOn() const { return settings.detail.smokeAndDebris != 0; }
  bool IsParticleEffectsOn() const { return settings.detail.particleEffects != 0; }
  bool IsDitherOn() const { return settings.detail.dither != 0; }
  bool IsBilinearOn() const { return settings.detail.bilinear != 0; }
  bool IsMipmappingOn() const { return settings.detail.mipmapping != 0; }
  bool IsReflectionsOn() const { return settings.detail.reflections != 0; }
  bool IsDrawSkyOn() const { return settings.detail.drawSky != 0; }
  bool IsDrawVideoWallsOn() const { return settings.detail.drawVideoWalls != 0; }
  uint32_t GetCarLod() const;
  uint32_t GetViewDistance() const { return settings.detail.viewDistance; }
  float GetNearClip() const { return settings.nearClip; }
  uint32_t GetFieldOfView() const { return settings.fieldOfView; }
  bool IsVideoSyncOn() const { return settings.videoSync != 0; }
  uint32_t GetFrameRateMode() const { return settings.frameRateMode; }
  uint32_t GetSlowDownMode() const { return settings.slowDownMode; }
  void SetDetailLevel(uint32_t level);

  // Player slots and the local profile.
  PlayerSlot* GetPlayerSlot(int player) { return &players[player]; }
  PlayerSlot* GetLocalProfile() { return &localProfile; }
  void SetPlayerName(int player, const char* text);
  void SetLocalPlayerName(const char* text);
  uint32_t GetPlayerControlCode(int player) const { return players[player].controlCode; }
  void SetPlayerControlCode(int player, uint32_t code) { players[player].controlCode = code; }
  uint32_t GetLocalControlCode() const { return localProfile.controlCode; }
  void SetLocalControlCode(uint32_t code) { localProfile.controlCode = code; }
  void SetPlayerNumber(int player, uint32_t n) { players[player].playerNumber = n; }
  uint32_t GetPlayerNumber(int player) const { return players[player].playerNumber; }
  void ClearPlayerNumbers();
  uint32_t GetKeyBinding(int action) const { return localProfile.keyBindings[action]; }
  uint32_t GetJoyButtonBinding(int action) const { return localProfile.joyBindings[action]; }
  void GetLocalCarColour(float out[4]) const;
  void SetLocalCarColour(float r, float g, float b, float a);
  void GetPlayerCarColour(float out[4], int player) const;
  bool TestProfileFlags(uint32_t mask) const;
  bool IsPlayerActive(int player) const { return players[player].active != 0; }
  void SetPlayerActive(int player) { players[player].active = 1; }
  int CountActivePlayers() const;
  bool IsPlayerReady(int player) const { return players[player].ready != 0; }
  void SetPlayerReady(int player, bool ready) { players[player].ready = ready; }
  void SetLocalReady(bool ready) { localProfile.ready = ready; }
  void SetAllPlayersReady(bool ready);
  bool AreActivePlayersReady() const;
  int32_t GetPlayerNetId(int player) const { return players[player].netId; }
  void SetPlayerNetId(int player, int32_t id) { players[player].netId = id; }
  void SetLocalNetId(int32_t id) { localProfile.netId = id; }
  int FindPlayerByNetId(int32_t id) const;
  uint32_t GetPlayerState(int player) const { return players[player].netState; }
  void SetPlayerState(int player, uint32_t state) { players[player].netState = state; }
  uint32_t GetLocalCarIndex() const { return localProfile.carIndex; }
  void SetLocalCarIndex(uint32_t car) { localProfile.carIndex = car; }
  uint32_t GetPlayerCarIndex(int player) const { return players[player].carIndex; }
  void SetLocalTransmission(uint8_t v) { localProfile.transmission = v; }
  bool GetPlayerTransmission(int player) const { return players[player].transmission != 0; }
  void SetPlayerTransmission(int player, uint8_t v) { players[player].transmission = v; }
  void SetLocalGunType(uint8_t v) { localProfile.gunType = v; }
  uint8_t GetPlayerGunType(int player) const { return players[player].gunType; }
  void SetLocalRacePoints(uint32_t v) { localProfile.racePoints = v; }
  uint32_t GetPlayerRacePoints(int player) const { return players[player].racePoints; }
  void SetLocalProtocol(uint32_t v) { localProfile.protocol = v; }
  void ResetPlayerSlot(int player);
  void ResetAllPlayerSlots();
  void ActivateLocalPlayer();
  void CopyLocalProfileToPlayer(int player) { players[player] = localProfile; }
  void GetPlayerProfile(int player, PlayerSlot* out) const { *out = players[player]; }
  void GetLocalProfileCopy(PlayerSlot* out) const { *out = localProfile; }
  void PutPlayerProfile(int player, const PlayerSlot& in) { players[player] = in; }
  void TakePlayerProfile(int player);
  void StorePlayerProfile(int player, const PlayerSlot& in);
  void AssignPlayerColour(int player);
  // A player record as it travels between machines: 176 bytes.
  static void WritePlayerRecord(const PlayerSlot& in, uint8_t* out);
  static void ReadPlayerRecord(const uint8_t* in, PlayerSlot* out);
  // What keeps a player record from another machine (or an attract copy)
  // out of a race: a car, colour index, paint colour, gun, transmission or
  // race points outside their ranges, named with whose record it is ("player
  // car 2147483647"). Empty when nothing does. The host checks every record
  // a client sends, a client every record of the host's slot table and
  // set-up, with this one check.
  static std::string PlayerRecordProblem(const PlayerSlot& p, const char* whose);
  // Holds the fields of a saved local profile that decide whether its
  // player can drive to what the cabinet can use, each field outside it
  // taking its default with a line: the control code (keyboard or wheel),
  // the car, and the ten actions' joystick masks (each of the wheel's own
  // command bits, the accelerator and the brake on a pedal direction).
  static void HoldLocalDriving(PlayerSlot& p);

  // Cars.
  CarRecord* GetCarRecord(uint32_t car);
  CarRecord* GetRacerCarRecord(int racer) { return GetCarRecord(racers[racer].carIndex); }
  void SetRacerCar(int racer, uint32_t car) { racers[racer].carIndex = car; }
  uint32_t GetCarBodyModel(uint32_t car) const;
  uint32_t GetCarWheelModel(uint32_t car, int wheel) const;

  // Tracks.
  TrackRecord* GetTrackRecord(uint32_t track);
  void GetTrackStartFinish(uint32_t track, float out[3]) const;
  bool IsTrackFogOn(uint32_t track) const { return tracks[track].info.fogOn != 0; }
  void GetTrackSkyColour(float out[4], uint32_t track) const;
  void GetTrackFogColour(float out[4], uint32_t track) const;
  float GetTrackAiSpeed(uint32_t track) const { return tracks[track].info.aiSpeed; }
  const char* GetTrackFmvName(uint32_t track) const { return tracks[track].info.fmvName; }
  uint32_t GetTrackPickupCount(uint32_t track) const;
  uint32_t GetTrackPickup(uint32_t track, int n, float out[3], int32_t* value) const;
  uint32_t GetTrackLightCount(uint32_t track) const;
  uint32_t GetTrackLight(uint32_t track, int n, float direction[3], float colour[4], float* range) const;
  void GetTrackAmbientLight(float out[4], uint32_t track) const;
  uint32_t GetTrackLocalFogCount(uint32_t track) const;
  void GetTrackLocalFog(uint32_t track, int n, float out[11]) const;
  uint32_t GetTrackCameraCount(uint32_t track) const;
  // Camera n: position, its fourth number cut to an integer (the kind), its
  // fifth number (the zoom), its target vector and its last number.
  void GetTrackCamera(uint32_t track, int n, float position[3], int32_t* kind, float* zoom,
                      float vector[3], float* last) const;
  // 0 for a track number past the table.
  float GetTrackLapRecord(uint32_t track) const;
  void SetTrackPathLength(uint32_t track, uint32_t n) { tracks[track].pathLength = n; }
  void InsertRecordTime(uint32_t track, uint32_t lengthCode, const RecordCar& car, float time);
  float GetRecordTime(uint32_t track, uint32_t lengthCode, int rank) const;

  // Race set-up, grid and race field.
  void SetupRace(const char* name, uint32_t track, uint32_t lengthCode);
  RaceSetup* GetRaceSetup() { return &raceSetup; }
  uint32_t GetCurrentTrack() const { return raceSetup.currentTrack; }
  const char* GetCurrentTrackName() const;
  void GetGridPosition(int slot, float out[3]) const;
  void PlaceOnGrid(int index, int32_t entrant);
  int FindGridIndex(int32_t entrant) const;
  int GetGridSlotOf(int32_t entrant) const;
  void ResetEntrants();
  void BuildEntrants();
  void RelinkEntrants();
  void SortStandings(bool byPosition);
  const char* GetEntrantName(int entrant) const { return entrants[entrant].name; }
  uint32_t GetEntrantCar(int entrant) const { return entrants[entrant].car; }
  bool IsEntrantHuman(int entrant) const { return entrants[entrant].human != 0; }

 private:
  void RepointEntrantNames();
  void RebuildStandingOrder();
  void ApplyLiveImage(const std::vector<uint8_t>& image);

  std::vector<uint8_t> liveImage_;  // the live database while an attract copy is loaded
  bool refused_ = false;            // the last Load's file was there but refused
  std::vector<uint8_t> attractCopyArea_;  // the shared area of the attract copy loaded last
};

extern GameDb gGameDb;

// The paint colours by colour index (blue, red, yellow, green, magenta,
// cyan, white, black).
extern const DbColour kPaintColours[kPaintColourCount];

// The database file of the game, relative to the game folder.
constexpr char kGameDbPath[] = "data\\qz.db";

// The game's name of a track's attract copy at a frame rate (30 or 60):
// "data\replays\Attract_<circuit>_<length>.Joy.db.<rate>"; "" for a
// number that is no track.
std::string AttractCopyName(int32_t track, int frameRate);
// The input recording of a track at a frame rate: the attract demo's, or
// the one a race records without the attract flag ("QZ_").
std::string RecordingName(int32_t track, bool attract, int frameRate);

// Start-up and exit: load "data\qz.db" (or the defaults), rebuild the car
// records, reset the display settings; and save it back. OpenGameDb is
// false when the file is there but the system refused to open it (too many
// open files): the start cannot go on, and CloseGameDb then leaves the file
// as it is.
bool OpenGameDb();
bool CloseGameDb();

// Writes the built-in database (what a missing file gives) to path; the data
// builder uses it for the demo data set.
bool WriteDefaultGameDb(const char* path);
