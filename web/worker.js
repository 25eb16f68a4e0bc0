// The page's worker: carries out a run in the model's WebAssembly a slice
// at a time, so that the page's messages (pause, step, stop, display, pace)
// are taken between two slices, and sends the page what its display shows,
// no faster than its pace allows.
'use strict';

importScripts('drawing.js', 'groupsim-web.js');

// Agent by agent: the steps of about one screen refresh between two pictures.
const AgentSliceMs = 12;
// Round by round and at the end: the longest time between two looks at the messages.
const QuietSliceMs = 40;
// Agents visited between two looks at the clock.
const AgentsPerCheck = 64;
// The ints of one chart column: the round, then the counts before and after it (groups 0..10).
const ColumnInts = 23;
const ScenarioFolder = '/scenarios';
// The least time between two measures of the monitors while a run goes.
const MonitorsMs = 200;

let engine = null;
let palettes = {};  // 0xRRGGBB by group, 0 for an empty cell, by palette's name
let colours = [];  // those of the palette chosen
let run = null;
let textOutputs = [];  // the run's files that the module writes as text: {index, name}

// One run: its display and pace, its state, and what the page has been sent of it.
// The pace is {agentsPerSecond, roundMs}: the most agents visited a second agent
// by agent, the least time between two rounds shown round by round; null for no limit.
// A run set up stands `ready` at its first phase's round 0 until it goes.
function newRun(display, pace) {
  return {
    display,
    pace,
    state: 'ready',
    chartFrames: 0,
    columnsSent: 0,
    rowsSent: 0,
    awaitingDraw: false,
    workMs: 0,
    credit: 0,  // agents that the pace allows to visit now
    creditAt: 0,
    nextRoundAt: 0,  // the time before which no round is shown
    timer: 0,  // a wait of the pace
    monitorsAt: -Infinity,  // when the monitors were last measured
  };
}

function endRun() {
  if (run) clearTimeout(run.timer);
  run = null;
}

// Hands the page's next slice to the event loop behind the messages already waiting.
const ticks = new MessageChannel();
ticks.port1.onmessage = () => slice();
function schedule() {
  ticks.port2.postMessage(null);
}

createGroupsimModule().then((module) => {
  engine = module;
  engine.FS.mkdir(ScenarioFolder);
  engine.FS.chdir(ScenarioFolder);
  const panel = Array.from({length: 11}, (_, g) => engine._groupsim_colour(g));
  palettes = {panel, clear: paletteColours('clear', panel)};
  colours = palettes.panel;
  const outputs = text(engine._groupsim_outputs());
  textOutputs = outputs
    .split('\n')
    .map((line) => line.split('\t'))
    .filter((fields) => fields[5] === 'text')
    .map(([index, name]) => ({index: Number(index), name}));
  postMessage({
    type: 'ready',
    palettes,
    selections: text(engine._groupsim_selections()),
    fields: text(engine._groupsim_setting_fields()),
    descriptions: text(engine._groupsim_setting_descriptions()),
    settingNames: text(engine._groupsim_setting_names()).split('\n').filter((name) => name !== ''),
    outputs,
  });
});

function text(pointer) {
  return engine.UTF8ToString(pointer);
}

// Reads the options as groupsim-cli does; the scenario's text, if any, is
// first put where --scenario finds it. Returns the command's message, or ''.
function prepare(args, scenario) {
  engine._groupsim_clear_arguments();
  if (scenario) engine.FS.writeFile(scenario.name, scenario.text);
  for (const argument of args) addArgument(argument);
  return engine._groupsim_prepare() ? '' : text(engine._groupsim_message());
}

// Hands over the argument's UTF-8 with its length, so that a NUL in it stays part of the value.
function addArgument(argument) {
  const bytes = new TextEncoder().encode(argument);
  const pointer = engine._malloc(Math.max(bytes.length, 1));
  engine.HEAPU8.set(bytes, pointer);
  engine._groupsim_add_argument(pointer, bytes.length);
  engine._free(pointer);
}

function chartUpdate() {
  const frames = engine._groupsim_chart_frames();
  const count = engine._groupsim_chart_column_count();
  const reset = frames !== run.chartFrames;
  const from = reset ? 0 : run.columnsSent;
  const base = engine._groupsim_chart_columns() / 4;
  const columns = [];
  for (let c = from; c < count; ++c) {
    const ints = engine.HEAP32.subarray(base + c * ColumnInts, base + (c + 1) * ColumnInts);
    columns.push({round: ints[0], before: Array.from(ints.subarray(1, 12)), after: Array.from(ints.subarray(12, 23))});
  }
  run.chartFrames = frames;
  run.columnsSent = count;
  return {reset, columns};
}

function mapPixels() {
  const width = engine._groupsim_width();
  const height = engine._groupsim_height();
  const cells = engine.HEAP32.subarray(engine._groupsim_cells() / 4, engine._groupsim_cells() / 4 + width * height);
  return drawMap(cells, width, height, colours).rgba();
}

// The counts' rows not yet sent: {phase, round, changes, counts by group from 1}.
function newRows() {
  const rows = text(engine._groupsim_counts_rows_from(run.rowsSent))
    .split('\n')
    .filter((line) => line !== '')
    .map((line) => {
      const [phase, round, changes, ...counts] = line.split('\t').map(Number);
      return {phase, round, changes, counts};
    });
  run.rowsSent += rows.length;
  return rows;
}

// The monitors' figures of the world as it stands: the like shares as the
// metrics file writes them ('' where undefined) and each group's count.
function monitors() {
  const [overall, ...groups] = text(engine._groupsim_monitors()).split('\n').slice(0, -1);
  return {
    likeShare: overall,
    groups: groups.map((line) => {
      const [count, likeShare] = line.split('\t');
      return {count: Number(count), likeShare};
    }),
  };
}

// What the page shows of the run as it stands; the map and the monitors only where asked.
function sendUpdate(withMap) {
  const message = {
    type: 'update',
    state: run.state,
    round: engine._groupsim_round(),
    position: engine._groupsim_position(),
    groupCount: engine._groupsim_group_count(),
    population: engine._groupsim_population(),
    log: text(engine._groupsim_take_log()),
    chart: chartUpdate(),
    rows: newRows(),
  };
  if (withMap) {
    // Measuring a large world costs more than drawing it: while the run goes, the monitors follow
    // the map at most every MonitorsMs, and at every round's end.
    if (run.state !== 'running' || message.rows.length > 0 || performance.now() - run.monitorsAt >= MonitorsMs) {
      message.monitors = monitors();
      run.monitorsAt = performance.now();
    }
    message.map = mapPixels();
    postMessage(message, [message.map.buffer]);
  } else {
    postMessage(message);
  }
}

// Visits agents, `perCall` at a time, for up to `ms` and at most `most` of
// them; with `toRoundEnd` none after one that ends a round or starts a
// phase. Whether the run goes on; run.visited is how many were visited.
function visitAgents(ms, perCall, toRoundEnd, most = Infinity) {
  const start = performance.now();
  const rows = engine._groupsim_counts_rows();
  let goesOn = true;
  let visited = 0;
  do {
    goesOn = engine._groupsim_step_agents(Math.min(perCall, most - visited), toRoundEnd ? 1 : 0) !== 0;
    visited += Math.min(perCall, most - visited);
  } while (
    goesOn &&
    visited < most &&
    !(toRoundEnd && engine._groupsim_counts_rows() !== rows) &&
    performance.now() - start < ms
  );
  run.workMs += performance.now() - start;
  run.visited = visited;
  return goesOn;
}

// Goes on after `ms`, unless the run is paused, stopped or replaced meanwhile.
function waitForPace(ms) {
  const waiting = run;
  waiting.timer = setTimeout(() => {
    waiting.timer = 0;
    if (run === waiting) slice();
  }, ms);
}

// How many agents the pace lets visit now, agent by agent; 0 after a wait has been set.
function agentsAllowed() {
  const perSecond = run.pace.agentsPerSecond;
  if (!perSecond) return Infinity;
  const now = performance.now();
  // A credit of no more than a frame's worth, so that a wait is never made up for in a burst.
  run.credit = Math.min(run.credit + ((now - run.creditAt) * perSecond) / 1000, Math.max(1, perSecond / 60));
  run.creditAt = now;
  if (run.credit >= 1) return Math.floor(run.credit);
  waitForPace(((1 - run.credit) * 1000) / perSecond);
  return 0;
}

function slice() {
  if (!run || run.state !== 'running' || run.awaitingDraw || run.timer) return;
  if (run.display === 'round' && run.pace.roundMs && performance.now() < run.nextRoundAt)
    return waitForPace(run.nextRoundAt - performance.now());
  const frames = engine._groupsim_chart_frames();
  const rows = engine._groupsim_counts_rows();
  let goesOn;
  if (run.display === 'agent') {
    const allowed = agentsAllowed();
    if (allowed === 0) return;
    goesOn = visitAgents(AgentSliceMs, 1, false, allowed);
    if (allowed !== Infinity) run.credit -= run.visited;
  } else {
    goesOn = visitAgents(QuietSliceMs, AgentsPerCheck, run.display === 'round');
  }
  if (!goesOn) return finish('done');
  const phaseStarted = engine._groupsim_chart_frames() !== frames;
  const shown = run.display === 'agent' || (run.display === 'round' && engine._groupsim_counts_rows() !== rows);
  if (shown && run.display === 'round' && run.pace.roundMs) run.nextRoundAt = performance.now() + run.pace.roundMs;
  sendUpdate(shown || phaseStarted);
  if (shown) {
    run.awaitingDraw = true;  // the next slice once the page has drawn this one
  } else {
    schedule();
  }
}

function finish(state) {
  run.state = state;
  sendUpdate(true);
  postMessage({
    type: 'finished',
    state,
    workMs: run.workMs,
    texts: Object.fromEntries(textOutputs.map(({index, name}) => [name, text(engine._groupsim_output_text(index))])),
  });
}

// Sets up the run of the options: its world placed at the first phase's round 0.
// Settings the model refuses leave a run going on as it was; a world set up
// or a run over goes, as it is not of the settings as they now stand.
function setUp({args, scenario, display, pace}) {
  const refusal = prepare(args, scenario);
  if (refusal) {
    const kept = run !== null && (run.state === 'running' || run.state === 'paused');
    if (!kept) endRun();
    postMessage({type: 'refused', message: refusal, runKept: kept});
    return false;
  }
  endRun();
  if (!engine._groupsim_start()) {
    postMessage({type: 'refused', message: text(engine._groupsim_message()), runKept: false});
    return false;
  }
  run = newRun(display, pace);
  const start = performance.now();
  engine._groupsim_enter_phase();
  run.workMs += performance.now() - start;
  postMessage({type: 'setUp', command: text(engine._groupsim_command())});
  sendUpdate(true);
  return true;
}

function go() {
  run.state = 'running';
  run.creditAt = performance.now();
  schedule();
}

// The next round whole, or the rest of the round going on; the run then stands paused.
function oneRound() {
  const start = performance.now();
  const goesOn = engine._groupsim_step_round();
  run.workMs += performance.now() - start;
  if (!goesOn) return finish('done');
  run.state = 'paused';
  sendUpdate(true);
}

const handlers = {
  setup(message) {
    setUp(message);
  },
  // A run set up anew that goes at once, or one round of it (`once`).
  start(message) {
    if (!setUp(message)) return;
    if (message.once) oneRound();
    else go();
  },
  // The run set up goes, or goes one round (`once`).
  go({once}) {
    if (!run || run.state !== 'ready') return;
    if (once) oneRound();
    else go();
  },
  pause() {
    if (!run || run.state !== 'running') return;
    run.state = 'paused';
    run.awaitingDraw = false;
    clearTimeout(run.timer);
    run.timer = 0;
    sendUpdate(true);
  },
  resume() {
    if (!run || run.state !== 'paused') return;
    go();
  },
  // Paused: the next agent agent by agent, else the rest of the round going on (or of the next).
  step() {
    if (!run || run.state !== 'paused') return;
    if (run.display !== 'agent') return oneRound();
    const start = performance.now();
    const goesOn = engine._groupsim_step_agents(1, 0);
    run.workMs += performance.now() - start;
    if (!goesOn) return finish('done');
    sendUpdate(true);
  },
  // Paused: one more round.
  round() {
    if (run && run.state === 'paused') oneRound();
  },
  stop() {
    if (!run || (run.state !== 'running' && run.state !== 'paused')) return;
    clearTimeout(run.timer);
    run.timer = 0;
    engine._groupsim_stop();
    finish('stopped');
  },
  display({display}) {
    if (!run) return;
    run.display = display;
    if (run.state === 'running' && !run.awaitingDraw) schedule();
  },
  pace({pace}) {
    if (!run) return;
    run.pace = pace;
    clearTimeout(run.timer);
    run.timer = 0;
    run.creditAt = performance.now();
    run.nextRoundAt = 0;
    if (run.state === 'running' && !run.awaitingDraw) schedule();
  },
  // The map in the palette chosen, drawn again at once.
  palette({palette}) {
    colours = palettes[palette] ?? palettes.panel;
    if (!run) return;
    const map = mapPixels();
    postMessage({type: 'repainted', map}, [map.buffer]);
  },
  drawn() {
    if (!run || !run.awaitingDraw) return;
    run.awaitingDraw = false;
    schedule();
  },
};

onmessage = (event) => {
  const handler = handlers[event.data.type];
  if (handler) handler(event.data);
};
