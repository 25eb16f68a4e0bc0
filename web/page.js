// The page: the panel's selections and the settings beyond it, the run's
// controls, and what the worker sends of the run. Settings become the
// options of groupsim-cli, which the model's own parsers read in the
// worker; the address holds them too, under the options' names without
// their dashes, with `scenario` holding a scenario file's text, and the
// page's own `run` to start at once and `display` for the display speed.
// A run is its settings as [name, value] pairs and the scenario file they read.
'use strict';

const $ = (id) => document.getElementById(id);

// The settings beyond the panel that are text fields named as their options.
// A scenario from the address or the text box is read as a file of this name.
const DefaultScenarioName = 'scenario.toml';
// The address's parameters that are the page's own: `run` starts the run at
// once, `display` chooses the display speed.
const PageParameters = ['run', 'display'];

const worker = new Worker('worker.js');
let colours = [];
let selections = [];
let settingNames = [];  // the settings that the address may name, from the model's table
let textOptions = ['seed'];  // the settings typed into a field of their own name, from the same table
// A selection's value from the address that is none of its items: the run
// takes it until one of the items is chosen. A typed threshold is in its field.
const offPanel = {};
// The item checked before a scenario or a typed threshold took its selection's place.
const replacedItem = {};
let scenarioName = DefaultScenarioName;
let chart = null;
let shownRun = null;  // the run on screen, for its link
let startingRun = null;  // the run asked of the worker, until it starts or is refused
let downloads = [];   // the object URLs of the run's files
let outputs = [];  // the run's files that the page offers, from the model's table of outputs

function setRunState(state) {
  document.body.dataset.runState = state;
  const active = state === 'running' || state === 'paused';
  $('start').disabled = active;
  $('pause').disabled = !active;
  $('pause').textContent = state === 'paused' ? 'Resume' : 'Pause';
  $('step').disabled = state !== 'paused';
  $('stop').disabled = !active;
}

function showMessage(text) {
  $('message').textContent = text;
}

// The panel's radio groups, from the model's own table of selections.
function buildSelections(text) {
  selections = text
    .split('\n')
    .filter((line) => line !== '')
    .map((line) => {
      const [name, caption, defaultIndex, ...items] = line.split('\t');
      return {name, caption, defaultIndex: Number(defaultIndex), items};
    });
  for (const selection of selections) {
    const group = document.createElement('fieldset');
    group.id = `group-${selection.name}`;
    const legend = document.createElement('legend');
    legend.textContent = selection.caption;
    group.append(legend);
    selection.items.forEach((item, index) => {
      const label = document.createElement('label');
      const radio = document.createElement('input');
      radio.type = 'radio';
      radio.name = selection.name;
      radio.value = item;
      radio.checked = index === selection.defaultIndex;
      radio.addEventListener('change', () => chooseItem(selection.name));
      label.append(radio, ` ${item}`);
      group.append(label);
    });
    const note = document.createElement('p');
    note.className = 'note';
    note.id = `note-${selection.name}`;
    note.hidden = true;
    group.append(note);
    $('selections').append(group);
  }
}

// The fields beyond the panel, from the model's table of options. A panel
// selection that takes other values too has its field beside its radio group's name.
function buildFields(text) {
  const inputModes = {'whole number': 'numeric', decimal: 'decimal'};
  const fields = text
    .split('\n')
    .filter((line) => line !== '')
    .map((line) => {
      const [name, caption, selection, type, value, description] = line.split('\t');
      return {name, caption, selection: selection === '1', type, value, description};
    });
  for (const field of fields) {
    const label = document.createElement('label');
    const input = document.createElement('input');
    input.type = 'text';
    input.id = field.selection ? `${field.name}-value` : field.name;
    input.name = field.name;
    input.placeholder = field.selection ? 'a panel item' : field.value;
    input.inputMode = field.selection ? 'decimal' : inputModes[field.type] ?? 'text';
    if (field.selection) input.addEventListener('input', showReplacedSelections);
    label.title = field.description;
    label.append(`${field.caption} `, input);
    $('beyond').append(label);
  }
  textOptions = [...fields.filter((field) => !field.selection).map((field) => field.name), 'seed'];
  }

function radios(name) {
  return document.querySelectorAll(`input[name="${CSS.escape(name)}"]`);
}

function checkedItem(name) {
  const radio = document.querySelector(`input[name="${CSS.escape(name)}"]:checked`);
  return radio ? radio.value : '';
}

function checkItem(name, item) {
  for (const radio of radios(name)) radio.checked = radio.value === item;
}

// An item chosen takes the place of a typed threshold and of a value from the address.
function chooseItem(name) {
  delete offPanel[name];
  if (name === 'threshold') $('threshold-value').value = '';
  showReplacedSelections();
}

// Where a run takes a selection's value from elsewhere, none of its items is
// checked and its note says what the run takes; once it no longer does, the
// item checked before comes back.
function showReplacement(name, replacement) {
  if (replacement) {
    const checked = checkedItem(name);
    if (checked) replacedItem[name] = checked;
    checkItem(name, null);
  } else if (!checkedItem(name)) {
    const selection = selections.find((s) => s.name === name);
    checkItem(name, replacedItem[name] ?? selection.items[selection.defaultIndex]);
  }
  const note = $(`note-${name}`);
  note.textContent = replacement;
  note.hidden = replacement === '';
}

function showReplacedSelections() {
  const scenario = $('scenario').value.trim() !== '';
  const typed = $('threshold-value').value;
  for (const {name} of selections) {
    let replacement = '';
    if (name === 'condition' && scenario) replacement = 'Replaced by the scenario under “Beyond the panel”.';
    else if (name === 'threshold' && typed !== '') replacement = `Set to ${typed} under “Beyond the panel”.`;
    else if (name in offPanel)
      replacement = `The address gives ${JSON.stringify(offPanel[name])}, which is none of these: choose one.`;
    showReplacement(name, replacement);
  }
  for (const radio of radios('condition')) radio.disabled = scenario;
}

// The settings as they stand, with a seed drawn where none is given.
function settingsRun() {
  const options = [];
  let scenario = null;
  if ($('scenario').value.trim() !== '') {
    scenario = {name: scenarioName, text: $('scenario').value};
    options.push(['scenario', scenario.name]);
  }
  for (const {name} of selections) {
    if (name === 'condition' && scenario) continue;
    const typed = name === 'threshold' ? $('threshold-value').value : '';
    options.push([name, typed !== '' ? typed : checkedItem(name) || (offPanel[name] ?? '')]);
  }
  for (const name of textOptions) {
    const value = name === 'seed' && $('seed').value === '' ? randomSeed() : $(name).value;
    if (value !== '') options.push([name, value]);
  }
  return {options, scenario};
}

function randomSeed() {
  return String(crypto.getRandomValues(new Uint32Array(1))[0]);
}

// groupsim-cli's options for a run's settings. Each value goes after `=`, so
// that one starting with -- is read as the value it is.
function commandArgs({options}) {
  return options.map(([name, value]) => `--${name}=${value}`);
}

function seedOf({options}) {
  const seed = options.find(([name]) => name === 'seed');
  return seed ? seed[1] : null;
}

// The address's settings in its order, and what the page refuses in it
// before the model reads it: a name that is no setting, a display speed the
// page has not. An empty seed or a blank scenario is its field left empty:
// a seed is drawn, the condition holds.
function addressRun(search) {
  const params = new URLSearchParams(search);
  const options = [];
  let scenario = null;
  let problem = '';
  for (const [key, value] of params) {
    if (PageParameters.includes(key)) continue;
    if (!settingNames.includes(key)) {
      problem ||=
        `${JSON.stringify(key)} in the address is no setting of this page: correct or remove it. ` +
        `It takes ${listed([...settingNames, ...PageParameters])}.`;
    } else if (key === 'scenario') {
      if (value.trim() === '') continue;
      scenario = {name: DefaultScenarioName, text: value};
      options.push(['scenario', DefaultScenarioName]);
    } else if (key !== 'seed' || value !== '') {
      options.push([key, value]);
    }
  }
  const speeds = [...$('speed').options].map((option) => option.value);
  if (params.has('display') && !speeds.includes(params.get('display')))
    problem ||=
      `The address's display ${JSON.stringify(params.get('display'))} is none of ${listed(speeds)}: ` +
      'correct or remove it.';
  return {options, scenario, problem};
}

function listed(words) {
  return words.length < 2 ? words.join('') : `${words.slice(0, -1).join(', ')} and ${words.at(-1)}`;
}

// The page's address with `seed` set before the page's own parameters; the
// rest stays as it was written.
function addressWithSeed(seed) {
  const has = (part, names) => names.some((name) => new URLSearchParams(part).has(name));
  const parts = location.search.slice(1).split('&').filter((part) => part !== '' && !has(part, ['seed']));
  const at = parts.findIndex((part) => has(part, PageParameters));
  parts.splice(at < 0 ? parts.length : at, 0, `seed=${seed}`);
  return `${location.pathname}?${parts.join('&')}${location.hash}`;
}

// Shows a run's settings in the controls, those the model refuses too, so
// that they can be mended where they stand.
function showInSettings({options, scenario}) {
  for (const [name, value] of options) {
    const selection = selections.find((s) => s.name === name);
    if (selection?.items.includes(value)) {
      checkItem(name, value);
      delete offPanel[name];
      if (name === 'threshold') $('threshold-value').value = '';
    } else if (name === 'threshold') {
      $('threshold-value').value = value;
      $('beyond').open = true;
    } else if (selection) {
      offPanel[name] = value;
    } else if (textOptions.includes(name)) {
      $(name).value = value;
      if (name !== 'seed') $('beyond').open = true;
    }
  }
  if (scenario) {
    scenarioName = scenario.name;
    $('scenario').value = scenario.text;
    $('beyond').open = true;
  }
  showReplacedSelections();
}

// The address that repeats a run: its settings, then `run`.
function runLink({options, scenario}) {
  const parts = options.map(
    ([name, value]) => `${encodeURIComponent(name)}=${encodeURIComponent(name === 'scenario' ? scenario.text : value)}`,
  );
  parts.push(`display=${$('speed').value}`, 'run');
  return `${location.origin}${location.pathname}?${parts.join('&')}`;
}

function startRun(run) {
  showMessage('');
  startingRun = run;
  worker.postMessage({type: 'start', args: commandArgs(run), scenario: run.scenario, speed: $('speed').value});
}

// A link for each of the run's files, before the command's.
function buildDownloads(text) {
  outputs = text
    .split('\n')
    .filter((line) => line !== '')
    .map((line) => {
      const [, name, fileName, format, type, source] = line.split('\t');
      return {name, fileName, format, type, source};
    });
  const commandItem = $('download-command').parentElement;
  for (const output of outputs) {
    const link = document.createElement('a');
    link.id = `download-${output.name}`;
    link.download = output.fileName;
    link.textContent = `${output.name[0].toUpperCase()}${output.name.slice(1)} (${output.format})`;
    const item = document.createElement('li');
    item.append(link);
    commandItem.before(item);
  }
}

function clearRun() {
  $('log').textContent = '';
  $('round').value = '0';
  $('position').value = '0';
  chart = null;
  for (const url of downloads) URL.revokeObjectURL(url);
  downloads = [];
  for (const link of document.querySelectorAll('#downloads a')) link.removeAttribute('href');
}

function drawChart(update) {
  if (update.chart.reset) {
    chart = new EvolutionChart(colours);
    chart.drawFrame();
  }
  if (!chart) return;
  for (const column of update.chart.columns) chart.drawRound(column, update.groupCount, update.population);
  if (!update.chart.reset && update.chart.columns.length === 0) return;
  const context = $('chart').getContext('2d');
  context.putImageData(new ImageData(chart.image.rgba(), chart.image.width, chart.image.height), 0, 0);
  for (const label of ChartLabels) {
    context.font = `bold ${pointsToPixels(label.points)}px "Times New Roman", "Liberation Serif", serif`;
    context.textBaseline = 'top';
    context.fillStyle = `#${label.rgb.toString(16).padStart(6, '0')}`;
    context.fillText(label.text, label.x, label.y);
  }
}

function showUpdate(update) {
  $('round').value = String(update.round);
  $('position').value = String(update.position);
  if (update.log) {
    const log = $('log');
    log.append(update.log);
    log.scrollTop = log.scrollHeight;
  }
  drawChart(update);
  if (update.map) $('map').getContext('2d').putImageData(new ImageData(update.map, 400, 400), 0, 0);
  // A run's end is shown once its files are offered.
  if (update.state === 'running' || update.state === 'paused') setRunState(update.state);
}

function offer(id, blob) {
  const url = URL.createObjectURL(blob);
  downloads.push(url);
  $(id).href = url;
}

function offerDownloads(finished) {
  for (const {name, type, source} of outputs) {
    // A picture is the canvas of its name, as the page drew it.
    if (source === 'canvas') $(name).toBlob((blob) => offer(`download-${name}`, blob), type);
    else offer(`download-${name}`, new Blob([finished.texts[name]], {type}));
  }
  offer('download-command', new Blob([`${$('command').textContent}\n`], {type: 'text/plain'}));
  const scenarioLink = $('download-scenario');
  scenarioLink.hidden = !shownRun.scenario;
  if (shownRun.scenario) {
    scenarioLink.download = shownRun.scenario.name;
    offer('download-scenario', new Blob([shownRun.scenario.text], {type: 'text/plain'}));
  }
}

const fromWorker = {
  ready({colours: groupColours, selections: selectionText, fields: fieldText, settingNames: names, outputs: outputText}) {
    colours = groupColours;
    settingNames = names;
    buildSelections(selectionText);
    buildFields(fieldText);
    buildDownloads(outputText);
    $('start').disabled = false;
    performance.mark('groupsim-ready');
    if (location.search === '') return;
    const run = addressRun(location.search);
    showInSettings(run);
    if (run.problem) {
      showMessage(run.problem);
      return;
    }
    const params = new URLSearchParams(location.search);
    if (params.has('display')) $('speed').value = params.get('display');
    if (params.has('run')) {
      // A link repeats its run only if it carries the seed drawn for it.
      if (seedOf(run) === null) {
        const seed = randomSeed();
        run.options.push(['seed', seed]);
        $('seed').value = seed;
        history.replaceState(null, '', addressWithSeed(seed));
      }
      startRun(run);
    } else {
      worker.postMessage({type: 'check', args: commandArgs(run), scenario: run.scenario});
    }
  },
  checked({message}) {
    showMessage(message);
  },
  refused({message}) {
    showMessage(message);
    startingRun = null;
  },
  started({command}) {
    shownRun = startingRun;
    clearRun();
    $('command').textContent = command;
    $('copy-link').disabled = false;
    $('status').textContent = `Seed ${seedOf(shownRun)}`;
    setRunState('running');
  },
  update(update) {
    showUpdate(update);
    if (update.state === 'running' && update.map) requestAnimationFrame(() => worker.postMessage({type: 'drawn'}));
  },
  finished(finished) {
    performance.mark('groupsim-finished');
    document.body.dataset.runMs = finished.workMs.toFixed(1);
    $('status').textContent += ` · ${finished.state}, in ${finished.workMs.toFixed(0)} ms of the worker's time`;
    offerDownloads(finished);
    setRunState(finished.state);
  },
};

worker.onmessage = (event) => fromWorker[event.data.type](event.data);

$('start').addEventListener('click', () => startRun(settingsRun()));
$('pause').addEventListener('click', () =>
  worker.postMessage({type: document.body.dataset.runState === 'paused' ? 'resume' : 'pause'}),
);
$('step').addEventListener('click', () => worker.postMessage({type: 'step'}));
$('stop').addEventListener('click', () => worker.postMessage({type: 'stop'}));
$('speed').addEventListener('change', () => worker.postMessage({type: 'speed', speed: $('speed').value}));
$('scenario-file').addEventListener('change', async () => {
  const file = $('scenario-file').files[0];
  if (!file) return;
  // The name is the file's, as groupsim-cli would be given it, if it can name a file here.
  scenarioName = /^[^/\\]+$/.test(file.name) && !file.name.startsWith('.') ? file.name : DefaultScenarioName;
  $('scenario').value = await file.text();
  showReplacedSelections();
});
$('scenario').addEventListener('input', () => {
  if ($('scenario').value === '') scenarioName = DefaultScenarioName;
  showReplacedSelections();
});
$('copy-link').addEventListener('click', async () => {
  const link = runLink(shownRun);
  $('link').value = link;
  $('link').hidden = false;
  try {
    await navigator.clipboard.writeText(link);
    $('status').textContent = 'Link copied';
  } catch {
    $('link').select();
  }
});
